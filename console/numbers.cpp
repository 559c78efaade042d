/*
 * Spells a whole number out group by group and plays such word texts from recordings.
 * NumberToWords pads the magnitude to five groups of three digits and joins the words GroupWords
 * gives for each. NumberWordFiles turns any word text into recording base names. SpeakNumberWords
 * appends the sound data of each named file to one buffer and hands it to PlayBuffer, which waits
 * for as long as SpeechActive holds.
 */
#include "console/numbers.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "console/keyboard.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "speech/frontend/speech.h"
#include "speech/frontend/speech_log.h"
#include "speech/frontend/word_voice.h"

namespace falare {
namespace {

constexpr const char* kUnits[10] = {"zero", "um",   "dois", "tres",  "quatro",
                                    "cinco", "seis", "sete", "oito", "nove"};
constexpr const char* kTeens[10] = {"dez",    "onze",      "doze",      "treze",   "quatorze",
                                    "quinze", "dezesseis", "dezessete", "dezoito", "dezenove"};
constexpr const char* kTens[10] = {"",          "",         "vinte",   "trinta",  "quarenta",
                                   "cinquenta", "sessenta", "setenta", "oitenta", "noventa"};
constexpr const char* kHundreds[10] = {"",           "cento",     "duzentos",   "trezentos",
                                       "quatrocentos", "quinhentos", "seiscentos", "setecentos",
                                       "oitocentos", "novecentos"};
// Scale words of the groups 10^12, 10^9, 10^6 and 10^3: singular (group 001), plural.
constexpr std::string_view kScaleOne[4] = {"trilhão "_w, "bilhão "_w, "milhão "_w, "mil "};
constexpr std::string_view kScaleMany[4] = {"trilhões "_w, "bilhões "_w, "milhões "_w, "mil "};

// Word files are taken to hold sound from byte 44 on; their own headers are skipped unread.
constexpr std::size_t kHeaderBytes = 44;
constexpr std::size_t kBufferData = 30000;

// Words of one group h, t, u, empty for 000: 215 gives "duzentos e " and then, since t is 1,
// kTeens[5] for "duzentos e quinze"; 100 alone is "cem" but 101 is "cento e um".
std::string GroupWords(int h, int t, int u) {
  if (h == 0 && t == 0 && u == 0) return {};
  if (h == 1 && t == 0 && u == 0) return "cem";
  std::string w;
  if (h != 0) {
    w += kHundreds[h];
    if (t != 0 || u != 0) w += " e ";
  }
  if (t == 1) return w + kTeens[u];
  if (t != 0) {
    w += kTens[t];
    if (u != 0) w += " e ";
  }
  if (u != 0) w += kUnits[u];
  return w;
}

// Each play is labelled 11025 Hz, 8-bit mono, whatever the word files' own headers say.
void PlayBuffer(std::vector<std::uint8_t>& buffer, std::size_t filled) {
  InitWaveHeader(buffer.data(), static_cast<std::int32_t>(filled), 11025, 8, 1);
  PlaySoundImage(buffer.data());
  while (SpeechActive()) WaitMessage();
}

}  // namespace

std::string NumberToWords(std::int32_t value) {
  // Widened before negating, so the most negative int32 does not overflow.
  std::int64_t v = value < 0 ? -static_cast<std::int64_t>(value) : value;
  if (v == 0) return "zero";
  std::string digits = std::string(14, '0') + std::to_string(v);
  digits = digits.substr(digits.size() - 15);
  std::string groups[5];
  int lastWithWords = -1;
  for (int g = 0; g < 5; ++g) {
    int h = digits[3 * g] - '0', t = digits[3 * g + 1] - '0', u = digits[3 * g + 2] - '0';
    groups[g] = GroupWords(h, t, u);
    if (groups[g].empty()) continue;
    // Only the four upper groups get a scale word, and the singular only for exactly 001: "um
    // milhão " but "dois milhões ".
    if (g < 4) groups[g] += " " + std::string(h == 0 && t == 0 && u == 1 ? kScaleOne[g] : kScaleMany[g]);
    lastWithWords = g;
  }
  std::string result;
  for (int g = 0; g < 5; ++g) {
    if (groups[g].empty()) continue;
    if (g == lastWithWords && !result.empty()) result += "e ";
    result += groups[g];
  }
  // Drops a leading "um " before "mil" but not before "milhão": 1500000 builds "um milhão e
  // quinhentos mil " and keeps it as it is.
  if (result.rfind("um mil", 0) == 0 && result.rfind("um milh", 0) != 0) result.erase(0, 3);
  return result;
}

std::vector<std::string> NumberWordFiles(std::string_view words, bool feminine) {
  std::string text(words);
  text += " *";  // end mark
  const std::size_t length = text.size();
  std::vector<std::string> files;
  std::size_t p = 0;  // 0-based here; the end mark is at length - 1
  while (p + 2 < length) {
    while (p < length && text[p] == ' ') ++p;
    if (p >= length - 1) break;
    std::string word;
    for (; p < length && text[p] != ' '; ++p) {
      char& c = text[p];
      if (c == "ã"_w[0]) c = 'a';
      else if (c == "õ"_w[0]) c = 'o';
      word += c;
    }
    // "_dezessete" and "_dezesseis" would both be cut to "_dezesse" by the 8-character limit
    // below.
    if (word == "dezessete") word = "dezeset";
    std::string file = "_" + word;
    if (file.size() > 8) file.resize(8);
    // The last word: the position is past the text without its end mark.
    if (feminine && p + 1 > length - 2) {
      // Only a word ending right at the appended space counts as last, so a text ending in blanks
      // keeps its last word unchanged.
      if (file == "_um") file = "_uma";
      else if (file == "_dois") file = "_duas";
    }
    files.push_back(std::move(file));
  }
  return files;
}

void SpeakNumberWords(std::string_view words, bool feminine) {
  std::vector<std::uint8_t> buffer(kHeaderBytes + kBufferData);
  std::size_t filled = 0;
  for (const std::string& name : NumberWordFiles(words, feminine)) {
    const std::string path = Cp1252ToUtf8(platform::MapPath(LettersDirectory + name + ".wav"));
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {  // a missing word leaves a gap
      LogSpeech("missing", name + ".wav");
      continue;
    }
    std::size_t n = 0;
    // If the seek or ftell fails, n stays 0, and the file adds nothing and is not logged.
    if (std::fseek(f, 0, SEEK_END) == 0) {
      long size = std::ftell(f);
      // The sound after the header; a file too short to hold one adds nothing, and a word
      // longer than the whole buffer is cut to it.
      if (size > static_cast<long>(kHeaderBytes))
        n = std::min<std::size_t>(static_cast<std::size_t>(size) - kHeaderBytes, kBufferData);
    }
    // Flushing before a word that would overflow keeps each word whole within one play.
    if (filled + n > kBufferData) {
      PlayBuffer(buffer, filled);
      filled = 0;
    }
    if (n > 0 && std::fseek(f, static_cast<long>(kHeaderBytes), SEEK_SET) == 0) {
      filled += std::fread(buffer.data() + kHeaderBytes + filled, 1, n, f);
      LogSpeech("file", name + ".wav");
    }
    std::fclose(f);
  }
  if (filled != 0) PlayBuffer(buffer, filled);
}

}  // namespace falare
