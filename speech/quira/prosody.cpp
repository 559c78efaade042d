/*
 * Loads the prosody file into the global tables and turns a preprocessed text into intonation
 * lines. LoadProsody fills DurationTable, KeyTable and ContourTable, plus BaseHertz and
 * HertzTable. TagProsodyKeys uses NextProsodyToken to write one "[key]text" line per token.
 * AssignContours then compares each line and its two neighbours with the contour rules and puts
 * the first matching contour in front. Load the tables first: with empty tables every word gets
 * the key "XX" and every line the contour "555".
 */
#include "speech/quira/prosody.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

#include "platform/message_box.h"
#include "platform/text.h"
#include "speech/quira/lang_text_file.h"

namespace falare {

std::vector<TDuracao> DurationTable;
std::vector<TChave> KeyTable;
std::vector<TProsodia> ContourTable;
// LoadProsody and ResetProsody both restore 230; a HERTZ= line in [PROSÓDIA] replaces it.
std::int32_t BaseHertz = 230;
// Only ResetProsody clears this table, not LoadProsody, so a table from an earlier file stays when
// the new file has no TABHERTZ= line.
std::array<std::int32_t, 10> HertzTable{};

namespace {

constexpr std::string_view kTitle = "Quira";

// Windows-1252 upper case: bytes 0xE0 to 0xFE except 0xF7 move down 32 (0xE7 becomes 0xC7), 0x9A,
// 0x9C and 0x9E move down 16, and 0xFF becomes 0x9F.
char Upper(char ch) {
  unsigned char c = static_cast<unsigned char>(ch);
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char>(c - 32);
  if (c == 0x9A || c == 0x9C || c == 0x9E) return static_cast<char>(c - 16);
  if (c == 0xFF) return static_cast<char>(0x9F);
  return ch;
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Upper(c);
  return out;
}

// Every byte up to 32, control characters included, counts as blank.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
  return s;
}

// The letters words are made of (the preprocessor's letter set).
bool IsLetter(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  static constexpr std::string_view kAccented = "ÀÁÂÃÇÉÊÌÍÑÓÔÕÙÚÜàáâãçéêìíñóôõùúü"_w;
  return kAccented.find(static_cast<char>(c)) != std::string_view::npos;
}

// The whole trimmed field must be a number: "12a", "" and "+5" fail, and so does a value outside
// int32.
bool ParseInt(std::string_view s, std::int32_t& value) {
  s = Trim(s);
  if (s.empty()) return false;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return ec == std::errc() && ptr == s.data() + s.size();
}

void Show(std::string_view message, std::string_view line = {}) {
  std::string text(message);
  text.append(line);
  platform::ShowMessageBox(text, kTitle);
}

// The lines of a section: from the line after its title to the next line beginning with "[".
// False when the title is not in the file.
bool SectionLines(const std::vector<std::string>& file, std::string_view title,
                  std::vector<std::string_view>& out, std::vector<std::size_t>* numbers = nullptr) {
  out.clear();
  if (numbers) numbers->clear();
  std::size_t i = 0;
  while (i < file.size() && Trim(file[i]) != title) ++i;
  // The title is compared after trimming, and the first line that matches opens the section.
  if (i == file.size()) return false;
  for (++i; i < file.size(); ++i) {
    std::string_view line = file[i];
    // Only a '[' in the first raw column ends a section; an indented one is read as an ordinary
    // line.
    if (!line.empty() && line.front() == '[') break;
    std::string_view t = Trim(line);
    if (t.empty() || t.front() == ';' || t.front() == '*') continue;
    out.push_back(line);
    // These are 1-based file line numbers, used only in messages.
    if (numbers) numbers->push_back(i + 1);
  }
  return true;
}

// Appends to `lines` without clearing it. A final newline adds no empty last line, because the
// loop stops at the end of the text.
bool ReadFileLines(const std::string& name, std::vector<std::string>& lines) {
  std::ifstream in(LocalFileName(name), std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return false;
  std::string all = ss.str();
  if (LooksLikeUtf8(all)) all = Utf8ToCp1252(all);
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\n', start);
    if (end == std::string::npos) end = all.size();
    std::string line = all.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return true;
}

// Strips every byte up to 32, so "Hertz = 200" upper-cased becomes "HERTZ=200" before the prefix
// test.
std::string WithoutBlanks(std::string_view s) {
  std::string out;
  for (char c : s)
    if (static_cast<unsigned char>(c) > 32) out.push_back(c);
  return out;
}

}  // namespace

void ResetProsody() {
  DurationTable.clear();
  KeyTable.clear();
  ContourTable.clear();
  BaseHertz = 230;
  HertzTable.fill(0);
}

// The tables are cleared before reading, so a load that fails partway leaves the sections read so
// far in them.
bool LoadProsody(const std::string& fileName) {
  DurationTable.clear();
  KeyTable.clear();
  ContourTable.clear();
  BaseHertz = 230;

  std::vector<std::string> file;
  if (!ReadFileLines(fileName, file)) {
    Show("Configuração da prosódia não foi achada"_w);
    return false;
  }
  std::vector<std::string_view> lines;

  std::vector<std::size_t> numbers;
  if (!SectionLines(file, "[DURAÇÃO]"_w, lines, &numbers)) {
    Show("Duração dos difones errada ou ausente"_w);
    return false;
  }
  for (std::size_t n = 0; n < lines.size(); ++n) {
    std::string_view line = lines[n];
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      Show("Configuração da prosódia: fonema errado: "_w, line);
      return false;
    }
    TDuracao d;
    // Only the first two characters of the trimmed name are kept.
    d.phoneme = std::string(Trim(line.substr(0, eq)).substr(0, 2));
    // A duration that does not parse is reported, but its line is kept at 100 ms and loading goes
    // on.
    if (!ParseInt(line.substr(eq + 1), d.duration)) {
      Show("Configuração da prosódia: fonema errado: "_w, line);
      d.duration = 100;
    } else if (d.duration < 0) {
      // The synthesizer takes a negative duration for a huge one: the file is refused.
      Show(std::string("Configuração da prosódia: duração negativa na linha "_w) +
               std::to_string(numbers[n]) +
               ": ",
           line);
      return false;
    }
    // Lines beyond kMaxDurations are still checked but are not stored.
    if (static_cast<int>(DurationTable.size()) < kMaxDurations) DurationTable.push_back(d);
  }

  if (!SectionLines(file, "[CHAVES]"_w, lines)) {
    Show("Prosódia: palavras chaves ausentes"_w);
    return false;
  }
  for (std::string_view line : lines) {
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      Show("Configuração da prosódia: chave errada: "_w, line);
      return false;
    }
    TChave k;
    k.word = Upper(Trim(line.substr(0, eq)));
    k.key = Upper(Trim(line.substr(eq + 1))).substr(0, 2);
    if (static_cast<int>(KeyTable.size()) < kMaxProsodyKeys) KeyTable.push_back(std::move(k));
  }
  // A stable sort keeps file order among equal words, so lower_bound in FindProsodyKey finds the
  // first key given for a word.
  std::stable_sort(KeyTable.begin(), KeyTable.end(),
                   [](const TChave& a, const TChave& b) { return a.word < b.word; });

  if (!SectionLines(file, "[PROSÓDIA]"_w, lines)) {
    Show("Prosódia: especificações ausentes"_w);
    return false;
  }
  for (std::string_view raw : lines) {
    std::string line = Upper(raw);
    std::string compact = WithoutBlanks(line);
    if (compact.rfind("HERTZ=", 0) == 0) {
      std::int32_t v = 0;
      // The value must be positive; when there are several HERTZ= lines, the last one wins.
      if (!ParseInt(std::string_view(compact).substr(6), v) || v <= 0) {
        Show("Configuração da prosódia: chave errada: "_w, line);
        return false;
      }
      BaseHertz = v;
      continue;
    }
    if (compact.rfind("TABHERTZ=", 0) == 0) {
      std::array<std::int32_t, 10> table{};
      std::string_view rest = std::string_view(compact).substr(9);
      int count = 0;
      bool ok = true;
      // Exactly ten non-negative values are needed. "1,2" stops with count 2 and is refused, an
      // empty item such as "1,,3" fails to parse, and items after the tenth are ignored.
      while (ok && count < 10) {
        std::size_t comma = rest.find(',');
        std::string_view item = rest.substr(0, comma);
        ok = ParseInt(item, table[count]) && table[count] >= 0;
        ++count;
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
      }
      if (!ok || count < 10) {
        Show("Configuração da prosódia: chave errada: "_w, line);
        return false;
      }
      HertzTable = table;
      continue;
    }
    std::size_t eq = line.find('=');
    if (eq == std::string::npos) {
      Show("Configuração da prosódia: chave errada: "_w, line);
      return false;
    }
    TProsodia rule;
    rule.contour = std::string(Trim(std::string_view(line).substr(eq + 1)));
    // The later stages read exactly three contour characters.
    if (rule.contour.size() != 3) {
      Show("Configuração da prosódia: chave errada: "_w, line);
      return false;
    }
    std::string_view patterns = Trim(std::string_view(line).substr(0, eq));
    // The patterns split on '|' into previous, current and next, each trimmed and cut to 3
    // characters. Missing fields stay empty and match anything, so "|SU|" sets only current to
    // "SU".
    std::string* fields[3] = {&rule.previous, &rule.current, &rule.next};
    for (int f = 0; f < 3; ++f) {
      std::size_t bar = patterns.find('|');
      *fields[f] = std::string(Trim(patterns.substr(0, bar)).substr(0, 3));
      if (bar == std::string_view::npos) break;
      patterns.remove_prefix(bar + 1);
    }
    if (static_cast<int>(ContourTable.size()) < kMaxContourRules)
      ContourTable.push_back(std::move(rule));
  }
  return true;
}

// Exact match of the upper-cased word; the binary search relies on the sort done at load time.
std::string FindProsodyKey(std::string_view word) {
  std::string w = Upper(word);
  auto it = std::lower_bound(KeyTable.begin(), KeyTable.end(), w,
                             [](const TChave& k, const std::string& s) { return k.word < s; });
  if (it != KeyTable.end() && it->word == w) return it->key;
  return {};
}

ProsodyToken NextProsodyToken(std::string_view text, std::size_t& p) {
  // p is 1-based; work with the 0-based index i.
  std::size_t i = p == 0 ? 0 : p - 1;
  while (i < text.size() && static_cast<unsigned char>(text[i]) <= 32) ++i;
  ProsodyToken t;
  t.start = i;
  // A run of two or more dots, of any length, becomes a single ".-" token.
  if (i + 1 < text.size() && text[i] == '.' && text[i + 1] == '.') {
    while (i < text.size() && text[i] == '.') ++i;
    t.text = ".-";
    t.punctuation = true;
  } else if (i < text.size() && !IsLetter(static_cast<unsigned char>(text[i]))) {
    // Any other non-letter byte is a one-byte token written twice, so "," gives ",,", which later
    // serves as its key.
    t.text = std::string(2, text[i]);
    t.punctuation = true;
    ++i;
  } else {
    std::size_t start = i;
    while (i < text.size() && IsLetter(static_cast<unsigned char>(text[i]))) ++i;
    t.text = std::string(text.substr(start, i - start));
  }
  // p goes back to 1-based form, just past the token; at the end of the text the token is empty.
  p = i + 1;
  return t;
}

std::vector<std::string> TagProsodyKeys(std::string_view text, std::vector<TokenPlace>* places) {
  std::vector<std::string> lines{"[--]"};
  std::size_t p = 1;
  while (p <= text.size()) {
    ProsodyToken t = NextProsodyToken(text, p);
    if (t.text.empty()) break;
    // `line` is the index of the key line pushed next, since the line count already includes the
    // leading "[--]".
    if (places) places->push_back({t.start, lines.size(), !t.punctuation});
    std::string key, shown;
    if (t.punctuation) {
      key = t.text;
      shown = t.text.substr(0, 1);
    } else {
      key = FindProsodyKey(t.text);
      if (key.empty()) key = "XX";
      shown = t.text;
    }
    lines.push_back("[" + key + "]" + shown);
    // For example, "Oi." becomes "[--]", "[XX]Oi", "[..].", "[--]" when "Oi" has no key.
    if (shown[0] == '!' || shown[0] == '.' || shown[0] == '?') lines.push_back("[--]");
  }
  return lines;
}

namespace {
// The two characters after '[' are the key. A missing neighbour, before the first line or after
// the last, gives an empty key.
std::string KeyOf(const std::string* line) {
  if (!line || line->size() < 2) return {};
  return line->substr(1, 2);
}
// An empty pattern matches any key. A non-empty pattern never matches a missing neighbour, so
// rules with a next pattern never apply to the last line.
bool Matches(const std::string& pattern, const std::string& key) {
  return pattern.empty() || pattern == key;
}
}  // namespace

std::vector<std::string> AssignContours(const std::vector<std::string>& keyLines) {
  std::vector<std::string> out;
  out.reserve(keyLines.size());
  char lastDigit = '5';
  for (std::size_t i = 0; i < keyLines.size(); ++i) {
    std::string prev = KeyOf(i > 0 ? &keyLines[i - 1] : nullptr);
    std::string cur = KeyOf(&keyLines[i]);
    std::string next = KeyOf(i + 1 < keyLines.size() ? &keyLines[i + 1] : nullptr);
    std::string contour = "555";
    // Rules are tried in file order; the first one whose three patterns all match wins.
    for (const TProsodia& r : ContourTable) {
      if (Matches(r.previous, prev) && Matches(r.current, cur) && Matches(r.next, next)) {
        contour = r.contour;
        break;
      }
    }
    // A '?' in first place takes the last digit of the previous line's contour, which is '5' at
    // the start. After "425", the contour "?31" becomes "531".
    if (contour[0] == '?') contour[0] = lastDigit;
    lastDigit = contour[2];
    const std::string& line = keyLines[i];
    // Dropping four characters removes "[key]", so "[--]" lines keep only their contour.
    out.push_back(contour + "|" + (line.size() > 4 ? line.substr(4) : std::string()));
  }
  return out;
}

}  // namespace falare
