/*
 * Transcribes upper-cased Windows-1252 words into phoneme entries with "left(target)right=output"
 * rules loaded from a file. A word is first replaced from a sorted word=alias exception
 * dictionary. TranscribeText emits a ";"+line entry for each contour line, followed by a pause
 * mark, a silence, or the word's phonemes from TranscribeWord. ApplyLiaison then rewrites
 * word-final r2 and s2 before a vowel. The rule and exception tables are shared statics; with no
 * rules loaded, every letter is silent.
 */
#include "speech/quira/letter_rules.h"

#include <algorithm>
#include <array>
#include <memory>

#include "platform/text.h"
#include "speech/quira/lang_text_file.h"
#include "speech/quira/preprocess.h"
#include "speech/quira/stress.h"

namespace falare {

namespace {

// Parsing cuts each pattern to 5 characters and each output to 20; only the first 11 output
// characters are applied.
constexpr std::size_t kMaxPattern = 5;
constexpr std::size_t kMaxOutput = 20;
constexpr std::size_t kAppliedOutput = 11;
constexpr std::size_t kMaxExceptionLine = 255;
constexpr unsigned char kMarkChar = 0xA8;  // "¨": ends the lengthening after the stress

// The target letters are consumed. Left and right are context patterns whose special characters
// the Match functions read. In the output, "&" splits the phonemes into separate entries.
struct LetterRule {
  std::string left;
  std::string target;
  std::string right;
  std::string output;
};

struct ExceptionEntry {  // palavra_alias
  std::string word;
  std::string alias;
};

// One bucket per character code 32..255, keyed by the first character of the target; file order
// within a bucket.
std::array<std::vector<LetterRule>, 256>& RuleBuckets() {
  // Indexed by the raw byte of the target's first character. LoadLetterRules drops targets
  // starting below 32, and TranscribeWord never looks up a letter below 32.
  static std::array<std::vector<LetterRule>, 256> buckets;
  return buckets;
}

std::vector<ExceptionEntry>& Exceptions() {
  static std::vector<ExceptionEntry> table;
  return table;
}

bool InVowelSet(unsigned char c) {
  switch (UpperCp1252(static_cast<char>(c))) {
    case 'A': case 'E': case 'I': case 'O': case 'U':
    case '\xC0': case '\xC1': case '\xC2': case '\xC3': case '\xC9': case '\xCA': case '\xCC':
    case '\xCD': case '\xD3': case '\xD4': case '\xD5': case '\xD9': case '\xDA': case '\xDC':
      return true;
    default:
      return false;
  }
}

bool InBackVowelSet(unsigned char c) {
  switch (UpperCp1252(static_cast<char>(c))) {
    case 'A': case 'O': case '\xC1': case '\xC2': case '\xD3': case '\xD4':
      return true;
    default:
      return false;
  }
}

bool InFrontVowelSet(unsigned char c) {
  switch (UpperCp1252(static_cast<char>(c))) {
    case 'E': case 'I': case '\xC9': case '\xCD':
      return true;
    default:
      return false;
  }
}

// Ç and Ñ count as consonants besides the 21 non-vowel ASCII letters; accented vowels and other
// bytes do not.
bool InConsonantSet(unsigned char c) {
  unsigned char u = static_cast<unsigned char>(UpperCp1252(static_cast<char>(c)));
  if (u == 0xC7 || u == 0xD1) return true;
  if (u < 'A' || u > 'Z') return false;
  return u != 'A' && u != 'E' && u != 'I' && u != 'O' && u != 'U';
}

// Only a to z are raised and other bytes pass unchanged, so accented letters must already be
// upper-cased, as TranscribeText does to each word.
unsigned char AsciiUpper(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}

// Letter at the 1-based position k of the word; positions are checked by the callers.
unsigned char Letter(std::string_view w, int k) { return static_cast<unsigned char>(w[k - 1]); }

bool MatchTarget(std::string_view w, int pos, const std::string& target) {
  const int n = static_cast<int>(w.size());
  for (std::size_t i = 0; i < target.size(); ++i) {
    int k = pos + static_cast<int>(i);
    if (k > n || AsciiUpper(Letter(w, k)) != static_cast<unsigned char>(target[i])) return false;
  }
  return true;
}

// Read left to right from the letter after the target. "#" vowel, "+" front vowel and "&" one of L
// M N R Z each consume a letter. "%" needs the word's end. "*" checks for a consonant other than L
// or R, and "[" for the end or a consonant other than H, both without consuming. "\" skips an
// optional S, and "$" an optional S or M. Any other character must equal the letter.
bool MatchRightContext(std::string_view w, int pos, const LetterRule& rule) {
  const int n = static_cast<int>(w.size());
  int k = pos + static_cast<int>(rule.target.size());
  auto inside = [&] { return k >= 1 && k <= n; };
  for (char pc : rule.right) {
    switch (pc) {
      case '#':
        if (!inside() || !InVowelSet(Letter(w, k))) return false;
        ++k;
        break;
      case '%':
        if (k <= n) return false;
        break;
      case '&': {
        if (!inside()) return false;
        unsigned char u = AsciiUpper(Letter(w, k));
        if (u != 'L' && u != 'M' && u != 'N' && u != 'R' && u != 'Z') return false;
        ++k;
        break;
      }
      case '*': {
        if (!inside()) return false;
        unsigned char u = AsciiUpper(Letter(w, k));
        if (!InConsonantSet(u) || u == 'L' || u == 'R') return false;
        break;
      }
      case '+':
        if (!inside() || !InFrontVowelSet(Letter(w, k))) return false;
        ++k;
        break;
      case '[':
        if (k <= n && !(InConsonantSet(Letter(w, k)) && AsciiUpper(Letter(w, k)) != 'H'))
          return false;
        break;
      case '\\':
        if (inside() && AsciiUpper(Letter(w, k)) == 'S') ++k;
        break;
      case '$': {  // an optional S or M: verb plurals ("jogam", "bebem") follow the singular
        const unsigned char u = inside() ? AsciiUpper(Letter(w, k)) : 0;
        if (u == 'S' || u == 'M') ++k;
        break;
      }
      default:
        if (!inside() || AsciiUpper(Letter(w, k)) != static_cast<unsigned char>(pc)) return false;
        ++k;
        break;
    }
  }
  return true;
}

// A "^" at the start of the left pattern asks that the target begin at the stressed letter:
// vowel quality and nasality depend on the stress, which the letters around do not show.
bool MatchLeftContext(std::string_view w, int pos, int stress, const LetterRule& rule) {
  const int n = static_cast<int>(w.size());
  // k starts at the letter before the target and moves left, so the pattern is read from its last
  // character back to its first.
  int k = pos - 1;
  std::string_view left = rule.left;
  if (!left.empty() && left.front() == '^') {
    if (pos != stress) return false;
    left.remove_prefix(1);
  }
  auto inside = [&] { return k >= 1 && k <= n; };
  for (auto it = left.rbegin(); it != left.rend(); ++it) {
    // "#" vowel, "]" back vowel and "|" one of N R S each consume a letter. "%" needs the word's
    // start. "_" accepts the start, or a vowel, which it consumes.
    switch (*it) {
      case '#':
        if (!inside() || !InVowelSet(Letter(w, k))) return false;
        --k;
        break;
      case '%':
        if (k != 0) return false;
        break;
      case ']':
        if (!inside() || !InBackVowelSet(Letter(w, k))) return false;
        --k;
        break;
      case '_':
        if (k == 0) break;
        if (!inside() || !InVowelSet(Letter(w, k))) return false;
        --k;
        break;
      case '|': {
        if (!inside()) return false;
        unsigned char u = AsciiUpper(Letter(w, k));
        if (u != 'N' && u != 'R' && u != 'S') return false;
        --k;
        break;
      }
      default:
        if (!inside() || AsciiUpper(Letter(w, k)) != static_cast<unsigned char>(*it)) return false;
        --k;
        break;
    }
  }
  return true;
}

// Splits "left(target)right=output|comment"; a missing delimiter leaves the rest empty.
LetterRule ParseRule(const std::string& line) {
  LetterRule r;
  std::size_t open = line.find('(');
  r.left = line.substr(0, open);
  if (open != std::string::npos) {
    std::size_t close = line.find(')', open + 1);
    r.target = line.substr(open + 1, close == std::string::npos ? std::string::npos
                                                                 : close - open - 1);
    if (close != std::string::npos) {
      std::size_t eq = line.find('=', close + 1);
      r.right = line.substr(close + 1, eq == std::string::npos ? std::string::npos
                                                                : eq - close - 1);
      if (eq != std::string::npos) {
        std::size_t bar = line.find('|', eq + 1);
        r.output = line.substr(eq + 1, bar == std::string::npos ? std::string::npos
                                                                 : bar - eq - 1);
      }
    }
  }
  // The stress mark "^" does not count against the five characters of the left pattern.
  const std::size_t leftMax = kMaxPattern + (!r.left.empty() && r.left[0] == '^');
  // For example, "^abcdefg" keeps "^abcde", while "abcdefg" keeps "abcde".
  if (r.left.size() > leftMax) r.left.resize(leftMax);
  if (r.target.size() > kMaxPattern) r.target.resize(kMaxPattern);
  if (r.right.size() > kMaxPattern) r.right.resize(kMaxPattern);
  if (r.output.size() > kMaxOutput) r.output.resize(kMaxOutput);
  // Trailing blanks and control characters of a line are never part of an output.
  while (!r.output.empty() && static_cast<unsigned char>(r.output.back()) <= 32)
    r.output.pop_back();
  return r;
}

}  // namespace

void FreeLetterRules() {
  for (auto& bucket : RuleBuckets()) {
    bucket.clear();
    bucket.shrink_to_fit();
  }
}

int LetterRuleCount() {
  std::size_t n = 0;
  for (const auto& bucket : RuleBuckets()) n += bucket.size();
  return static_cast<int>(n);
}

int ExceptionCount() { return static_cast<int>(Exceptions().size()); }

bool LoadLetterRules(const std::string& fileName) {
  FreeLetterRules();
  std::vector<std::string> lines;
  if (!ReadLanguageFileLines(fileName, lines)) return false;
  for (const auto& line : lines) {
    // Lines starting with ";" are comments. An empty line parses to a rule with no target and is
    // dropped below.
    if (!line.empty() && line[0] == ';') continue;
    LetterRule rule = ParseRule(line);
    // A rule without a target would match everywhere without consuming a letter.
    if (rule.target.empty()) continue;
    unsigned char first = static_cast<unsigned char>(rule.target[0]);
    if (first < 32) continue;
    RuleBuckets()[first].push_back(std::move(rule));
  }
  // A file without a single rule (an empty or a foreign file) cannot transcribe anything.
  return LetterRuleCount() > 0;
}

bool LoadExceptionDictionary(const std::string& fileName) {
  auto& table = Exceptions();
  // Cleared before reading, so a failed load leaves the dictionary empty.
  table.clear();
  std::vector<std::string> lines;
  if (!ReadLanguageFileLines(fileName, lines)) return false;
  for (const auto& raw : lines) {
    if (table.size() >= static_cast<std::size_t>(kMaxExceptions)) break;
    if (raw.empty()) continue;
    // Lines are read up to 255 characters; "|=|" must still fit behind them.
    std::string line = UpperCp1252(std::string_view(raw).substr(0, kMaxExceptionLine - 3));
    // The appended "|=|" makes both finds succeed. "TAXI=TAKSI|note" becomes "TAXI=TAKSI|NOTE|=|",
    // giving the word "TAXI" and the alias "TAKSI"; the alias is upper-cased too.
    line += "|=|";
    std::size_t eq = line.find('=');
    std::size_t bar = line.find('|', eq + 1);
    table.push_back({line.substr(0, eq), line.substr(eq + 1, bar - eq - 1)});
  }
  std::sort(table.begin(), table.end(),
            [](const ExceptionEntry& a, const ExceptionEntry& b) { return a.word < b.word; });
  return true;
}

// Tries the whole word, then strips trailing S and M letters one at a time into a suffix that is
// put back after the alias. For "CASAS" with an entry for "CASA", the result is that alias
// followed by "S". Stripping stops before the word would become empty.
void ApplyExceptionDictionary(std::string& word) {
  const auto& table = Exceptions();
  std::string suffix;
  std::string w = word;
  while (true) {
    auto it = std::lower_bound(table.begin(), table.end(), w,
                               [](const ExceptionEntry& e, const std::string& key) {
                                 return e.word < key;
                               });
    if (it != table.end() && it->word == w) {
      word = it->alias + suffix;
      return;
    }
    if (w.empty() || (w.back() != 'S' && w.back() != 'M')) break;
    suffix.insert(suffix.begin(), w.back());
    w.pop_back();
    if (w.empty()) break;
  }
  // Not found: the word stays as it was.
}

// Words under three letters and the six listed get no stress position unless they are spoken
// alone.
bool IsUnstressedWord(std::string_view word) {
  if (word.size() < 3) return true;
  return word == "POR" || word == "DAS" || word == "DOS" || word == "COM" || word == "NÃO"_w ||
         word == "SIM";
}

// Moves from position 1, taking at each letter the first rule in its bucket, in file order, whose
// target and both contexts match, then skips past the target. A ">" goes before the first output
// character of the first rule at or after the stress position. An entry ends at each "&" and after
// each rule with output. For example, with rules giving k, a, z, a and stress 2, the entries are
// "k", ">a", "z", "a" and "".
void TranscribeWord(std::string_view w, int stress, std::vector<std::string>& list) {
  const int n = static_cast<int>(w.size());
  const auto& buckets = RuleBuckets();
  bool marked = stress < 1;  // no stress position: no mark
  std::string current;
  int pos = 1;
  while (pos <= n) {
    unsigned char c = Letter(w, pos);
    const LetterRule* taken = nullptr;
    if (c >= 32) {
      for (const auto& rule : buckets[c]) {
        if (MatchTarget(w, pos, rule.target) && MatchLeftContext(w, pos, stress, rule) &&
            MatchRightContext(w, pos, rule)) {
          taken = &rule;
          break;
        }
      }
    }
    if (taken == nullptr) {
      ++pos;  // no rule: the letter is silent
      continue;
    }
    std::string_view out = std::string_view(taken->output).substr(0, kAppliedOutput);
    for (char oc : out) {
      if (!marked && pos >= stress) {
        current += '>';
        marked = true;
      }
      if (oc == '&') {
        list.push_back(current);
        current.clear();
      } else {
        current += oc;
      }
    }
    // A rule with empty output consumes its target silently and adds no entry.
    if (!out.empty()) {
      list.push_back(current);
      current.clear();
    }
    pos += static_cast<int>(taken->target.size());
  }
  // Pushed even when empty, so each transcribed word ends in one trailing entry after its last
  // phoneme.
  list.push_back(current);
}

void AddPauseMark(char c, std::vector<std::string>& list) {
  switch (c) {
    case '!': list.push_back("_!"); break;
    case '(': list.push_back("_("); break;
    case ')': list.push_back("_)"); break;
    case ',': list.push_back("_,"); break;
    case '.': list.push_back("_."); break;
    case ':': list.push_back("_:"); break;
    case ';': list.push_back("_;"); break;
    case '?': list.push_back("_?"); break;
    default: break;
  }
}

// From a word's first phoneme at i, the entry at i-1 is its ";" line, i-2 is the previous word's
// trailing entry, and i-3 is that word's last phoneme. When the new word opens with a, e, i, o, u,
// w or y, that phoneme turns from r2 to r and from s2 to z.
void ApplyLiaison(std::vector<std::string>& list) {
  std::size_t i = 3;
  while (i + 1 < list.size()) {
    if (!list[i].empty() && list[i][0] == ';') {
      ++i;
      // The stress mark does not stop the link: "dois anos", "por isso", "mais alto".
      std::string_view first = list[i];
      if (!first.empty() && first[0] == '>') first.remove_prefix(1);
      if (!first.empty() && static_cast<unsigned char>(first[0]) == kMarkChar)
        first.remove_prefix(1);
      if (!first.empty() && std::string_view("aeiouwy").find(first[0]) != std::string_view::npos) {
        // The previous word's last phoneme; a "¨" mark in front of it is kept.
        std::string& last = list[i - 3];
        std::size_t at = !last.empty() && static_cast<unsigned char>(last[0]) == kMarkChar;
        std::string_view name = std::string_view(last).substr(at);
        if (name == "r2")
          last.replace(at, std::string::npos, "r");
        else if (name == "s2")
          last.replace(at, std::string::npos, "z");
      }
    }
    ++i;
  }
}

std::vector<std::string> TranscribeText(const std::vector<std::string>& contourLines,
                                        bool loneWord) {
  std::vector<std::string> list;
  for (const auto& line : contourLines) {
    list.push_back(";" + line);
    // The word starts at a line's fifth character. A line of four characters or fewer stands for a
    // silence: "__" and an empty entry.
    std::string w = line.size() > 4 ? UpperCp1252(std::string_view(line).substr(4)) : "";
    if (w.empty()) {
      list.push_back("__");
      list.push_back("");
    } else if (std::string_view(" !(),.:;?").find(w[0]) != std::string_view::npos) {
      AddPauseMark(w[0], list);
    } else {
      ApplyExceptionDictionary(w);
      // Unstressed words get stress 0 and so no ">" mark, unless the text is a lone word.
      int s = IsUnstressedWord(w) && !loneWord ? 0 : FindStressPosition(w);
      TranscribeWord(w, s, list);
    }
  }
  list.push_back("__");
  ApplyLiaison(list);
  return list;
}

}  // namespace falare
