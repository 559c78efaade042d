/*
 * Turns text into unit text in fixed stages. PrepareText rewrites the bytes, and NextWord then
 * cuts one word at a time into the shared CurrentWord and WordLength, recording VowelCount and
 * ExplicitAccent. ApplyExceptions may swap the word for its alias, MarkStress upper-cases the
 * stressed vowel, and SpellWord or ApplyRules appends the word's group. The stages share
 * file-level state, so they must run in this order for each word and cannot overlap. LoadRules and
 * LoadExceptions fill the tables; with neither loaded, each letter still gets its default unit.
 */
#include "speech/engines/diphone_translator.h"


#include <algorithm>
#include <array>
#include <fstream>
#include <vector>

#include "platform/text.h"
#include "speech/quira/lang_text_file.h"

namespace falare {
namespace {

// The rule rewrites `match` as `output` when the letters before it fit `left` and those after it
// fit `right`. LoadRules cuts the patterns to 5 characters and the output to 11.
struct TranslationRule {
  std::string left, match, right, output;
};

struct PalavraAlias {
  std::string palavra, alias;
};

constexpr std::size_t kMaxWord = 255;
constexpr std::size_t kMaxExceptions = 15000;
// PrepareText writes this byte for control bytes and unmapped bytes; a word starting with it is
// spelled.
constexpr unsigned char kUnknown = 1;

// One list per first character of the match, codes 32..95, in file order.
std::array<std::vector<TranslationRule>, 64> RuleLists;
// Sorted with a stable sort, so duplicate words keep their file order for FindException's binary
// search.
std::vector<PalavraAlias> ExceptionTable;

// The word being translated: CurrentWord[1..WordLength]; [0] and [WordLength + 1] are the edges.
std::string CurrentWord;
int WordLength = 0;
// Counts the vowels of the word as NextWord read it; it is not recounted after ApplyExceptions
// replaces the word.
int VowelCount = 0;
// Set when a mark other than '"' follows a letter of the word; MarkStress then leaves the word as
// written.
bool ExplicitAccent = false;

bool IsVowel(unsigned char c) {
  switch (c) {
    case 'A': case 'E': case 'I': case 'O': case 'U':
    case 'a': case 'e': case 'i': case 'o': case 'u': return true;
    default: return false;
  }
}
bool IsConsonant(unsigned char c) {
  return ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && !IsVowel(c);
}
bool IsLetter(unsigned char c) { return IsVowel(c) || IsConsonant(c); }
bool IsDelimiter(unsigned char c) {
  return c == ' ' || c == '!' || c == ',' || c == '.' || c == ':' || c == ';' || c == '?';
}
bool IsMark(unsigned char c) { return c == '"' || c == '\'' || c == '^' || c == '`' || c == '~'; }
bool IsWordCharacter(unsigned char c) { return IsLetter(c) || IsMark(c); }
unsigned char Upper(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; }
unsigned char Lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

// The notation of characters 128..255 (nullptr: none).
const char* Notation(unsigned char c) {
  static const std::array<const char*, 128> table = [] {
    std::array<const char*, 128> t{};
    auto set = [&](const char* text, std::initializer_list<int> codes) {
      for (int code : codes) t[code - 128] = text;
    };
    set("a'", {134, 143, 160, 193, 225});
    set("a^", {131, 194, 226});
    set("a~", {132, 142, 195, 196, 227, 228});
    set("a`", {133, 192, 224});
    set("a", {197, 229});
    set("ae", {145, 198, 230});
    set("e'", {130, 144, 201, 233});
    set("e^", {136, 202, 234});
    set("e`", {138, 200, 232});
    set("e\"", {137, 203, 235});
    set("i'", {161, 205, 237});
    set("i^", {140, 206, 238});
    set("i`", {141, 204, 236});
    set("i\"", {139, 207, 239});
    set("o'", {162, 211, 243});
    set("o^", {147, 212, 244});
    set("o~", {148, 153, 213, 245});
    set("o`", {149, 210, 214, 242, 246});
    set("u'", {163, 218, 250});
    set("u^", {150, 219, 251});
    set("u`", {151, 217, 249});
    set("u\"", {129, 154});
    set("u", {220, 252});
    set("nh", {164, 165, 209, 241});
    set("ss", {128, 135, 199, 231});
    set("x", {215, 247});
    set("0", {216, 248});
    set("y-", {152});
    set("-", {146});
    set("?", {168, 191});
    set("!", {173});
    set("\"", {174, 175});
    set("\xA7", {167});
    set("\xAA", {171});
    set("\xBA", {187});
    return t;
  }();
  return c >= 128 ? table[c - 128] : nullptr;
}

// Positions outside 1..WordLength read as 0, which is neither letter nor mark, so patterns can
// look past either edge.
unsigned char At(int q) {
  return q >= 1 && q <= WordLength ? static_cast<unsigned char>(CurrentWord[q]) : 0;
}
unsigned char UpperAt(int q) { return Upper(At(q)); }
bool Inside(int q) { return q >= 1 && q <= WordLength; }
bool VowelOrMark(unsigned char c) { return IsVowel(c) || IsMark(c); }

// Reads the pattern from its last character while q moves left from the letter before the match.
// '#' takes one or more vowels or marks, '%' needs the word's start, ']' takes an a or o with an
// optional mark after it, '_' a vowel (optionally marked) or the start, '|' one of N, R, S; any
// other character must equal the upper-cased letter. Example: "#N" before the o of "cano" checks
// the n at 3, then # consumes the a at 2.
bool LeftFits(const std::string& pattern, int q) {
  for (int k = static_cast<int>(pattern.size()) - 1; k >= 0; --k) {
    const unsigned char s = static_cast<unsigned char>(pattern[k]);
    switch (s) {
      case '#':
        if (!Inside(q) || !VowelOrMark(At(q))) return false;
        while (Inside(q) && VowelOrMark(At(q))) --q;
        break;
      case '%':
        if (Inside(q)) return false;
        break;
      case ']': {
        auto ao = [](unsigned char c) { return c == 'a' || c == 'o' || c == 'A' || c == 'O'; };
        if (Inside(q) && IsMark(At(q)) && ao(At(q - 1))) q -= 2;
        else if (Inside(q) && ao(At(q))) q -= 1;
        else return false;
        break;
      }
      case '_':
        if (q < 1) break;
        if (Inside(q) && IsVowel(At(q))) q -= 1;
        else if (Inside(q) && IsMark(At(q)) && IsVowel(At(q - 1))) q -= 2;
        else return false;
        break;
      case '|': {
        const unsigned char c = UpperAt(q);
        if (!Inside(q) || (c != 'N' && c != 'R' && c != 'S')) return false;
        --q;
        break;
      }
      default:
        if (!Inside(q) || UpperAt(q) != s) return false;
        --q;
    }
  }
  return true;
}

bool RightFits(const std::string& pattern, int q) {
  for (unsigned char s : pattern) {
    switch (s) {
      case '#':
        if (!Inside(q) || !VowelOrMark(At(q))) return false;
        while (Inside(q) && VowelOrMark(At(q))) ++q;
        break;
      case '%':
        if (Inside(q)) return false;
        break;
      case '&': {
        const unsigned char c = UpperAt(q);
        if (!Inside(q) || (c != 'L' && c != 'M' && c != 'N' && c != 'R' && c != 'Z')) return false;
        ++q;
        break;
      }
      case '*': {
        const unsigned char c = UpperAt(q);
        if (!Inside(q) || !IsConsonant(c) || c == 'R' || c == 'L') return false;
        break;
      }
      case '+': {
        const unsigned char c = UpperAt(q);
        if (!Inside(q) || (c != 'E' && c != 'I')) return false;
        ++q;
        if (Inside(q) && IsMark(At(q))) ++q;
        break;
      }
      case '[':
        if (Inside(q) && (!IsConsonant(At(q)) || UpperAt(q) == 'H')) return false;
        if (q < 1) return false;
        break;
      case '\\':
        if (Inside(q) && UpperAt(q) == 'S') ++q;
        break;
      default:
        if (!Inside(q) || UpperAt(q) != s) return false;
        ++q;
    }
  }
  return true;
}

// The match is compared upper-cased, so a stressed vowel fits the same rules as an unstressed one.
bool RuleFits(const TranslationRule& r, int p) {
  const int m = static_cast<int>(r.match.size());
  for (int i = 0; i < m; ++i)
    if (!Inside(p + i) || UpperAt(p + i) != static_cast<unsigned char>(r.match[i])) return false;
  return LeftFits(r.left, p - 1) && RightFits(r.right, p + m);
}

// The edge spaces keep [0] and [WordLength + 1] indexable; MarkStress writes into CurrentWord in
// place.
void SetWord(std::string word) {
  if (word.size() > kMaxWord) word.resize(kMaxWord);
  WordLength = static_cast<int>(word.size());
  CurrentWord = " " + word + " ";
}
std::string Word() { return CurrentWord.substr(1, static_cast<std::size_t>(WordLength)); }

// A word starting with a letter runs over letters and marks, lower-cased. Any other non-space
// character is a word by itself (punctuation, a digit, the unknown byte). Returns false only at
// the end of the text.
bool NextWord(const std::string& text, std::size_t& pos) {
  while (pos < text.size() && text[pos] == ' ') ++pos;
  if (pos >= text.size()) return false;
  std::string word;
  VowelCount = 0;
  ExplicitAccent = false;
  const unsigned char c = Lower(static_cast<unsigned char>(text[pos]));
  if (IsLetter(c)) {
    while (pos < text.size() && IsWordCharacter(static_cast<unsigned char>(text[pos]))) {
      const unsigned char w = Lower(static_cast<unsigned char>(text[pos]));
      if (IsVowel(w)) ++VowelCount;
      if (word.size() < kMaxWord) word.push_back(static_cast<char>(w));
      ++pos;
      if (pos < text.size()) {
        const unsigned char next = static_cast<unsigned char>(text[pos]);
        if (IsMark(next) && next != '"') ExplicitAccent = true;
      }
    }
  } else {
    word.push_back(static_cast<char>(c));
    ++pos;
  }
  SetWord(std::move(word));
  return true;
}

// With duplicate words, lower_bound finds the first equal entry, so the earliest line wins.
const PalavraAlias* FindException(const std::string& word) {
  auto it = std::lower_bound(ExceptionTable.begin(), ExceptionTable.end(), word,
                             [](const PalavraAlias& e, const std::string& w) { return e.palavra < w; });
  return it != ExceptionTable.end() && it->palavra == word ? &*it : nullptr;
}

// Looks up the whole word, then drops trailing s and m one at a time and looks up the rest,
// putting the dropped letters back after the alias. Example: "abcs" with only "abc=xy" loaded:
// "abcs" misses, "abc" hits, and the result is "xys". With no hit, the word is rebuilt unchanged.
void ApplyExceptions() {
  std::string word = Word();
  std::string suffix;
  while (!word.empty()) {
    if (const PalavraAlias* e = FindException(word)) {
      word = e->alias;
      break;
    }
    const char last = word.back();
    if (last != 's' && last != 'm') break;
    suffix.insert(suffix.begin(), last);
    word.pop_back();
  }
  SetWord(word + suffix);
}

// Works only on words with two vowels, or one vowel when the word ends in l. Reads from the last
// letter backwards; state 6 marks the letter after the current position, state 7 the one two
// after. Example "casa": a→5, s keeps 5, a→6, then at c it marks position 2, giving "cAsa".
// Example "caqui": i→3, the u after q→7, then at q it marks position 5, giving "caquI".
void MarkStress() {
  if (ExplicitAccent) return;
  const bool endsInL = WordLength > 0 && At(WordLength) == 'l';
  if (VowelCount < 2 && !(VowelCount == 1 && endsInL)) return;
  auto gq = [](unsigned char c) { return c == 'g' || c == 'q'; };
  auto mark = [&](int q) {
    if (Inside(q)) CurrentWord[q] = static_cast<char>(Upper(At(q)));
  };
  int state = 0;
  // The scan goes on past the word's start, so that a state reached at the first letter is acted
  // on: "ano", "onde", "outro" are stressed on their first vowel, and an i or u that begins the
  // word before a vowel ("uso", "ilha") on that i or u, as after a consonant.
  for (int pos = WordLength; pos >= -1; --pos) {
    const unsigned char c = At(pos);
    switch (state) {
      case 0:
        if (c == 'a' || c == 'e' || c == 'o') state = 5;
        else if (c == 'i' || c == 'u') state = 3;
        else if (c == 'l' || c == 'n' || c == 'r' || c == 'x' || c == 'z') state = 1;
        else if (c == 'm') state = 2;
        else if (c == 's') state = 4;
        break;
      case 1:
        if (IsVowel(c)) state = 6;
        break;
      case 2:
        if (c == 'a' || c == 'e') state = 5;
        else if (c == 'i' || c == 'u') state = 3;
        else if (c == 'o') state = 6;
        break;
      case 3:
        if (IsConsonant(c)) state = 7;
        else if (c == 'u' && gq(At(pos - 1))) state = 7;
        else state = 6;
        break;
      case 4:
        if (c == 'a' || c == 'e' || c == 'o') state = 5;
        else if (c == 'i' || c == 'u') state = 3;
        break;
      case 5:
        if (c == 'a' || c == 'e' || c == 'o') state = 6;
        else if (c == 'i' || c == 'u') state = 8;
        break;
      case 6:
        mark(pos + 1);
        return;
      case 7:
        mark(pos + 2);
        return;
      // An i or u before the final vowel stresses itself (state 7) when it follows a consonant,
      // starts the word, follows gu/qu, or precedes nh, rr or one of l m n r z plus a non-h
      // consonant. Otherwise the vowel before it is stressed. Example: "rainha" gives "raInha".
      case 8: {
        const unsigned char c2 = At(pos + 2), d = At(pos + 3);
        if (IsConsonant(c) || pos < 1) state = 7;
        else if (c == 'u' && gq(At(pos - 1))) state = 7;
        else if ((c2 == 'l' || c2 == 'm' || c2 == 'n' || c2 == 'r' || c2 == 'z') &&
                 ((c2 == 'n' && d == 'h') || (c2 == 'r' && d == 'r') || (IsConsonant(d) && d != 'h')))
          state = 7;
        else state = 6;
        break;
      }
    }
  }
}

// A word starting with the unknown byte, or made only of consonants and delimiters, is spelled. A
// vowel, mark, digit or other character sends the word to the rules.
bool HasNoVowels() {
  if (WordLength == 0 || At(1) == kUnknown) return true;
  for (int i = 1; i <= WordLength; ++i)
    if (!IsConsonant(At(i)) && !IsDelimiter(At(i))) return false;
  return true;
}

void SpellWord(std::string& output) {
  for (int i = 1; i <= WordLength; ++i) {
    output += "[ /_";
    output.push_back(static_cast<char>(At(i)));
    output += ']';
  }
}

// At each position, the first rule in file order whose match and contexts fit supplies the unit
// and advances by its match length. With none fitting, the unit is " /_" plus the upper-cased
// character and the advance is 1. LoadRules drops empty matches, so every step advances.
void ApplyRules(std::string& output) {
  output += '[';
  int p = 1;
  while (p <= WordLength) {
    const unsigned char c = UpperAt(p);
    std::string unit = " /_";
    unit.push_back(static_cast<char>(c));
    int advance = 1;
    if (c >= 32 && c <= 95) {
      for (const TranslationRule& r : RuleLists[c - 32]) {
        if (RuleFits(r, p)) {
          unit = r.output;
          advance = static_cast<int>(r.match.size());
          break;
        }
      }
    }
    // Copies MarkStress's upper-case vowel into the unit by upper-casing the unit's first vowel.
    const unsigned char own = At(p);
    if (own == 'A' || own == 'E' || own == 'I' || own == 'O' || own == 'U') {
      for (char& u : unit) {
        const unsigned char uc = static_cast<unsigned char>(u);
        if (IsVowel(uc)) {
          u = static_cast<char>(Upper(uc));
          break;
        }
      }
    }
    output += unit;
    p += advance;
    if (p <= WordLength) output += '/';
  }
  output += ']';
}

}  // namespace

// Rules are cleared first, so a failed load leaves none. Each line is split at the first "(", then
// ")", "=" and "|"; a missing delimiter leaves the later fields empty, and a line without "(" is
// skipped. Rules join their first character's list in file order, the order ApplyRules tries them.
// Returns true once the file is read, even if no rule was kept.
bool LoadRules(const std::string& fileName) {
  FreeRules();
  std::vector<std::string> lines;
  if (!ReadLanguageFileLines(fileName, lines)) return false;
  for (const std::string& line : lines) {
    TranslationRule r;
    std::size_t open = line.find('(');
    r.left = line.substr(0, open);
    if (open != std::string::npos) {
      std::size_t close = line.find(')', open + 1);
      r.match = line.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
      if (close != std::string::npos) {
        std::size_t eq = line.find('=', close + 1);
        r.right = line.substr(close + 1, eq == std::string::npos ? std::string::npos : eq - close - 1);
        if (eq != std::string::npos) {
          std::size_t bar = line.find('|', eq + 1);
          r.output = line.substr(eq + 1, bar == std::string::npos ? std::string::npos : bar - eq - 1);
        }
      }
    }
    if (r.left.size() > 5) r.left.resize(5);
    if (r.match.size() > 5) r.match.resize(5);
    if (r.right.size() > 5) r.right.resize(5);
    if (r.output.size() > 11) r.output.resize(11);
    if (r.match.empty()) continue;
    const unsigned char first = static_cast<unsigned char>(r.match[0]);
    if (first < 32 || first > 95) continue;
    RuleLists[first - 32].push_back(std::move(r));
  }
  return true;
}

bool LoadExceptions(const std::string& fileName) {
  ExceptionTable.clear();
  std::vector<std::string> lines;
  if (!ReadLanguageFileLines(fileName, lines)) return false;
  for (std::string line : lines) {
    if (ExceptionTable.size() >= kMaxExceptions) break;
    if (line.empty()) continue;
    if (line.size() > 255) line.resize(255);
    // The appended "|=|" makes both finds succeed; "abc=xy" gives the word "abc" and the alias
    // "xy", which ends at the first "|" after "=".
    line += "|=|";
    const std::size_t eq = line.find('=');
    const std::size_t bar = line.find('|', eq + 1);
    PalavraAlias e{line.substr(0, eq), line.substr(eq + 1, bar - eq - 1)};
    if (e.alias.size() > kMaxWord) e.alias.resize(kMaxWord);
    ExceptionTable.push_back(std::move(e));
  }
  std::stable_sort(ExceptionTable.begin(), ExceptionTable.end(),
                   [](const PalavraAlias& a, const PalavraAlias& b) { return a.palavra < b.palavra; });
  return true;
}

void FreeRules() {
  for (auto& list : RuleLists) list.clear();
}

int TranslatorRuleCount() {
  int n = 0;
  for (const auto& list : RuleLists) n += static_cast<int>(list.size());
  return n;
}

int TranslatorExceptionCount() { return static_cast<int>(ExceptionTable.size()); }

// w and y become u and i beside an ASCII letter, judged on the text as already rewritten. An
// apostrophe right after d is dropped, joining the two words. Unmapped bytes become the unknown
// byte between spaces, so they form a word of their own.
std::string PrepareText(std::string_view input) {
  std::string text(input);
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    const bool letterBefore = i > 0 && IsLetter(static_cast<unsigned char>(text[i - 1]));
    const bool letterAfter = i + 1 < text.size() && IsLetter(static_cast<unsigned char>(text[i + 1]));
    if ((c == 'W' || c == 'w') && (letterBefore || letterAfter)) text[i] = 'u';
    else if ((c == 'Y' || c == 'y') && (letterBefore || letterAfter)) text[i] = 'i';
    c = static_cast<unsigned char>(text[i]);
    if (c == '\'' && i > 0 && (text[i - 1] == 'D' || text[i - 1] == 'd')) continue;
    if (c < 32) {
      out += " \x01 ";
    } else if (c >= 128) {
      const char* n = Notation(c);
      out += n ? n : " \x01 ";
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// Exceptions run before stress so the replacement is stressed, and stress runs before the rules so
// ApplyRules can carry it into the units.
void TranslateToDiphones(std::string_view text, std::string& output) {
  output.clear();
  const std::string prepared = PrepareText(text);
  std::size_t pos = 0;
  while (NextWord(prepared, pos)) {
    ApplyExceptions();
    MarkStress();
    if (HasNoVowels()) SpellWord(output);
    else ApplyRules(output);
  }
}

std::string TranslateToDiphones(std::string_view text) {
  std::string out;
  TranslateToDiphones(text, out);
  return out;
}

}  // namespace falare
