#include "speech/quira/stress.h"

#include <string>

#include "speech/quira/preprocess.h"

namespace falare {

namespace {

// Vowels (and glide letters) that can carry the stress: a e i o u w y ü.
bool InStressVowels(unsigned char c) {
  switch (c) {
    case 'a': case 'e': case 'i': case 'o': case 'u': case 'w': case 'y': case 0xFC:
      return true;
    default:
      return false;
  }
}

// Vowels with a written accent: à á â ã é ê í ó ô õ ú.
bool InAccentedVowels(unsigned char c) {
  switch (c) {
    case 0xE0: case 0xE1: case 0xE2: case 0xE3: case 0xE9: case 0xEA: case 0xED: case 0xF3:
    case 0xF4: case 0xF5: case 0xFA:
      return true;
    default:
      return false;
  }
}

bool IsAEO(unsigned char c) { return c == 'a' || c == 'e' || c == 'o'; }

}  // namespace

int FindStressPosition(std::string_view word) {
  const std::string w = LowerCp1252(word);
  const int n = static_cast<int>(w.size());
  auto ch = [&](int pos) { return static_cast<unsigned char>(w[pos - 1]); };

  // A written accent decides: an acute or circumflex wins over a tilde in the same word
  // ("órgão", "bênção"), otherwise the last accented vowel wins.
  bool anyVowel = false;
  int tilde = 0;
  for (int pos = n; pos >= 1; --pos) {
    const unsigned char c = ch(pos);
    if (c == 0xE3 || c == 0xF5) {  // ã õ
      if (tilde == 0) tilde = pos;
    } else if (InAccentedVowels(c)) {
      return pos;
    }
    if (InStressVowels(c)) anyVowel = true;
  }
  if (tilde != 0) return tilde;
  if (!anyVowel) return 0;

  // Otherwise the endings decide, scanning from the end of the word.
  int r = 0;
  int state = 0;
  for (int pos = n; pos >= 1; --pos) {
    const unsigned char c = ch(pos);
    switch (state) {
      case 0:  // start
        if (IsAEO(c)) {
          r = pos;
          state = 1;
        } else if (c == 'i') {
          r = pos;
          state = 20;
        } else if (c == 'u') {
          r = pos;
          state = 10;
        } else if (c == 's') {
          // a final s is skipped
        } else if (c == 'm' || (c == 'n' && pos < n && ch(pos + 1) == 's')) {
          // A plural "-ns" stresses like the singular "-m": "homens", "viagens" keep the stress
          // of "homem", "viagem"; "jardins", "bombons" stay on the last syllable.
          state = 40;
        } else {
          state = 30;
        }
        break;
      case 1:  // after a final a, e or o
        if (c == 'u' && !(pos > 1 && IsAEO(ch(pos - 1)))) {
          state = 4;
        } else if ((c == 'i' || c == 'u') && pos > 1 && IsAEO(ch(pos - 1))) {
          // A glide between vowels: "maio", "praia", "meio", "apoio" stress the vowel before it.
          return pos - 1;
        } else if (InStressVowels(c)) {
          return pos;
        } else {
          state = 2;
        }
        break;
      case 2:  // looking for the previous vowel
        if (IsAEO(c)) return pos;
        if (c == 'i' || c == 'u') {
          r = pos;
          state = 3;
        }
        break;
      case 3:  // after i or u
        if (IsAEO(c)) return pos;
        if (c == 'u') {
          state = 5;
        } else {
          return r;
        }
        break;
      case 4:  // u before the final vowel
        if (c == 'g' || c == 'q') {
          r = pos + 2;
          state = 2;
        } else {
          return pos + 1;
        }
        break;
      case 5:
        return (c == 'g' || c == 'q') ? pos + 2 : pos + 1;
      case 10:  // after a final u
        if (c == 'a' || c == 'e' || c == 'i' || c == 'o') return pos;
        return r;
      case 20:  // after a final i
        if (IsAEO(c)) {
          r = pos;
        } else if (c == 'u') {
          state = 21;
        } else {
          return r;
        }
        break;
      case 21:
        return (c == 'g' || c == 'q') ? pos + 2 : pos + 1;
      case 30:  // after a final consonant
        if (InStressVowels(c)) return pos;
        break;
      case 40:  // after a final m
        if (c == 'i' || c == 'o' || c == 'u') return pos;
        if (c == 'a' || c == 'e') {
          r = pos;
          state = 1;
        } else {
          state = 0;
        }
        break;
      default:
        return r;
    }
  }
  return r;
}

}  // namespace falare
