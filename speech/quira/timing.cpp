/*
 * Turns the letter-to-sound phoneme list into MBROLA input lines, then reshapes the finished
 * lines. LoadDiphoneList fills a sorted, deduplicated pair list that HasDiphone searches.
 * BuildMbrolaLines walks the phonemes with one MbrolaLineState, taking each duration from the
 * prosody table, word length and stress, adding pitch points through PitchPoint and letting
 * CheckDiphone place a short "_" or "y" before a pair the voice lacks. ShortenEdgeSilences and
 * LengthenLoneWord then rewrite durations in place through WithDuration, keeping names and pitch
 * points. If the list is not loaded, HasDiphone finds no pair and CheckDiphone adds a filler
 * before each phoneme.
 */
#include "speech/quira/timing.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <fstream>

#include "speech/quira/lang_text_file.h"
#include "speech/quira/prosody.h"

namespace falare {
namespace {

// Kept sorted and without duplicates by LoadDiphoneList, because HasDiphone relies on
// std::binary_search.
std::vector<std::string> gDiphones;  // lower-case, sorted

// Folds only ASCII A-Z; bytes above 127 pass through unchanged.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Every byte up to 32 counts as blank, so tabs and the CR of CRLF files are dropped too.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
  return s;
}

// '2' is a name character so that names such as "r2" stay whole.
bool IsNameChar(char c) {
  return c == '2' || c == '@' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

constexpr unsigned char kStressMark = '>';
constexpr unsigned char kUmlautMark = 0xA8;  // "¨"

}  // namespace

bool LoadDiphoneList(const std::string& fileName) {
  gDiphones.clear();
  std::ifstream in(LocalFileName(fileName), std::ios::binary);
  if (!in) return false;
  std::string raw;
  std::vector<std::string> list;
  // Each line gives a first name, skips the non-name characters between (spaces, '-'), then takes
  // a second name: "A  b" becomes "a-b"; a line with one name gives "a-".
  while (std::getline(in, raw)) {
    std::string_view line = Trim(raw);
    if (line.empty() || line.front() == '!' || line.front() == '*' || line.front() == ';')
      continue;
    std::size_t i = 0;
    while (i < line.size() && IsNameChar(line[i])) ++i;
    std::string first(line.substr(0, i));
    while (i < line.size() && !IsNameChar(line[i])) ++i;
    std::size_t start = i;
    while (i < line.size() && IsNameChar(line[i])) ++i;
    list.push_back(Lower(first + "-" + std::string(line.substr(start, i - start))));
  }
  // Only a read error fails here, not the normal end of file; gDiphones stays empty, as cleared
  // above.
  if (in.bad()) return false;
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
  gDiphones = std::move(list);
  return true;
}

void FreeDiphoneList() {
  gDiphones.clear();
  gDiphones.shrink_to_fit();
}

int DiphoneCount() { return static_cast<int>(gDiphones.size()); }

bool HasDiphone(std::string_view first, std::string_view second) {
  std::string pair = Lower(first);
  pair.push_back('-');
  pair += Lower(second);
  return std::binary_search(gDiphones.begin(), gDiphones.end(), pair);
}

// Linear scan, so the first matching table entry wins.
int PhonemeDuration(std::string_view name) {
  for (const TDuracao& d : DurationTable)
    if (d.phoneme == name) return d.duration;
  return 100;
}

// Stress state 0 gives a point at 50 % from contour digit 0, then 1; state 2 (a stress mark) gives
// 80 % from digit 1, then 3; state 3 on a word's last line gives 50 % from digit 2 and stays.
// Example: table value 200, pitchFactor 1.0 and BaseHertz 110 give trunc(22000) / 100 = 220.
std::string PitchPoint(MbrolaLineState& s) {
  int digitIndex;
  int position;
  if (s.stress == 0) {
    digitIndex = 0, position = 50, s.stress = 1;
  } else if (s.stress == 2) {
    digitIndex = 1, position = 80, s.stress = 3;
  } else if (s.stress == 3 && s.last) {
    digitIndex = 2, position = 50;
  } else {
    return {};
  }
  // A contour shorter than needed yields 0, which fails the digit check, so no point.
  char digit = s.contour.size() > static_cast<std::size_t>(digitIndex) ? s.contour[digitIndex] : 0;
  if (digit < '0' || digit > '9') return {};
  std::int32_t value = HertzTable[digit - '0'];
  if (value == 0) return {};
  std::int64_t pitch =
      static_cast<std::int64_t>(std::trunc(value * s.pitchFactor * BaseHertz)) / 100;
  return std::to_string(position) + " " + std::to_string(pitch);
}

// The filler is pushed before the line itself, so it sits between the two phonemes of the missing
// pair.
void CheckDiphone(MbrolaLineState& s, const std::string& line, std::vector<std::string>& out) {
  // An empty current (after an empty word-separating line) checks nothing.
  if (s.current.empty()) return;
  if (!HasDiphone(s.previous, s.current)) {
    if (s.previous == "r2" && HasDiphone("r2", "_"))
      out.push_back("_ 50");
    else if (HasDiphone(s.previous, "y"))
      out.push_back("y 50");
    else
      out.push_back("_ 50");
  }
  if (!line.empty()) s.previous = s.current;
}

std::vector<std::string> BuildMbrolaLines(const std::vector<std::string>& phonemes,
                                          double pitchFactor, double durationFactor) {
  MbrolaLineState s;
  s.pitchFactor = pitchFactor;
  std::vector<std::string> out;
  out.reserve(phonemes.size() * 5 / 4);
  const std::size_t n = phonemes.size();
  for (std::size_t i = 0; i < n; ++i) {
    std::string line = phonemes[i];
    // A line is the word's last when the next is empty or there is none.
    s.last = i + 1 == n || phonemes[i + 1].empty();
    // An empty line ends the word: the 145 % of a stress ends here.
    if (line.empty()) {
      s.percentage = 100;
      s.current.clear();
    } else if (line[0] == ';' && line.size() >= 5 && line[4] == '|') {
      s.contour = line.substr(1, 3);
      line = ";" + line.substr(5);
      s.wordLength = static_cast<int>(line.size());
      s.stress = 0;
    } else {
      // The 145 % lasts from this phoneme to the word's end, since only an empty line resets it.
      if (static_cast<unsigned char>(line[0]) == kStressMark) {
        s.percentage = 145;
        line.erase(0, 1);
        if (!line.empty() && static_cast<unsigned char>(line[0]) == kUmlautMark) line.erase(0, 1);
        s.stress = 2;
      } else if (static_cast<unsigned char>(line[0]) == kUmlautMark) {
        line.erase(0, 1);
        s.percentage = 100;
      }
      // A line that held only marks carries no phoneme; its marks still count.
      if (line.empty()) continue;
      std::int64_t d;
      // "_" means 100 ms; "_ n" must be a whole non-negative number, otherwise 100; any other "_"
      // name takes its duration from the table, and every case is emitted as "_".
      if (line[0] == '_') {
        if (line == "_") line = "_ 100";
        if (line.size() > 1 && line[1] == ' ') {
          std::string_view num = Trim(std::string_view(line).substr(2));
          int v = 100;
          auto [ptr, ec] = std::from_chars(num.data(), num.data() + num.size(), v);
          d = (ec == std::errc() && ptr == num.data() + num.size() && v >= 0) ? v : 100;
        } else {
          d = PhonemeDuration(line);
        }
        line = "_";
      } else {
        d = PhonemeDuration(line);
        // Before the stress (states 0 and 1) long words speak faster: more than 13 characters
        // gives 80 %, more than 9 gives 90 %.
        if (s.stress < 2) {
          if (s.wordLength > 13)
            d = d * 80 / 100;
          else if (s.wordLength > 9)
            d = d * 90 / 100;
        }
      }
      s.current = line;
      // Example: d 100, percentage 145, durationFactor 1.0 give trunc(14500) / 100 = 145 ms.
      std::int64_t duration =
          static_cast<std::int64_t>(std::trunc(d * s.percentage * durationFactor)) / 100;
      line = s.current + " " + std::to_string(duration);
      std::string p = PitchPoint(s);
      if (!p.empty()) line += " " + p;
    }
    CheckDiphone(s, line, out);
    out.push_back(std::move(line));
  }
  return out;
}

// Matches "_" and "_ 120", but not a phoneme whose name merely starts with '_'.
bool IsSilenceLine(std::string_view line) {
  return !line.empty() && line[0] == '_' && (line.size() == 1 || line[1] == ' ');
}

// Example: "a 116 80 245" with 150 gives "a 150 80 245"; a line with no space gives "a 150".
std::string WithDuration(std::string_view line, long long milliseconds) {
  std::size_t nameEnd = line.find(' ');
  std::string out(line.substr(0, nameEnd));
  out += ' ';
  out += std::to_string(milliseconds);
  if (nameEnd != std::string_view::npos) {
    // The duration field, then whatever follows it (the pitch points).
    std::size_t durationEnd = line.find(' ', line.find_first_not_of(' ', nameEnd));
    if (durationEnd != std::string_view::npos) out += line.substr(durationEnd);
  }
  return out;
}

void ShortenEdgeSilences(std::vector<std::string>& lines) {
  auto sounding = [](const std::string& l) {
    return !l.empty() && l[0] != ';' && !IsSilenceLine(l);
  };
  const auto first = std::find_if(lines.begin(), lines.end(), sounding);
  const auto lastIt = std::find_if(lines.rbegin(), lines.rend(), sounding);
  // With no sounding line, firstSound is the size and afterLastSound is 0, so every silence takes
  // the first branch and only the first one is kept.
  const std::size_t firstSound = static_cast<std::size_t>(first - lines.begin());
  const std::size_t afterLastSound =
      lastIt == lines.rend() ? 0 : static_cast<std::size_t>(lines.rend() - lastIt);
  std::vector<std::string> out;
  out.reserve(lines.size());
  bool startKept = false, endKept = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string& l = lines[i];
    if (IsSilenceLine(l)) {
      if (i < firstSound) {
        // A text with no sound at all keeps only this one short silence.
        if (startKept) continue;
        startKept = true;
        l = WithDuration(l, kStartSilenceMs);
      } else if (i >= afterLastSound) {
        if (endKept) continue;
        endKept = true;
        l = WithDuration(l, kEndSilenceMs);
      }
    }
    out.push_back(std::move(l));
  }
  lines = std::move(out);
}

namespace {

struct PhonemeLine {
  std::string name;
  long long duration = 0;
  bool stressPoint = false;  // its pitch point is the stressed vowel's (at 80 %)
};

// Comments and silences are not parsed, so only phonemes count toward a word's sound.
bool ParsePhonemeLine(const std::string& line, PhonemeLine& out) {
  if (line.empty() || line[0] == ';' || IsSilenceLine(line)) return false;
  std::vector<std::string_view> fields;
  std::string_view rest = line;
  while (!rest.empty()) {
    const std::size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    const std::size_t end = std::min(rest.find(' '), rest.size());
    fields.push_back(rest.substr(0, end));
    rest.remove_prefix(end);
  }
  if (fields.size() < 2) return false;
  out.name = std::string(fields[0]);
  // A non-numeric duration reads as 0.
  out.duration = std::strtoll(std::string(fields[1]).c_str(), nullptr, 10);
  // Position "80" with a pitch after it is the point PitchPoint writes at the stress.
  out.stressPoint = fields.size() >= 4 && fields[2] == "80";
  return true;
}

bool IsVowel(std::string_view name) {
  static constexpr std::string_view kVowels[] = {"a",  "e",  "ee", "i",  "o",  "oo", "u",
                                                 "an", "en", "in", "on", "un", "@"};
  return std::find(std::begin(kVowels), std::end(kVowels), name) != std::end(kVowels);
}

}  // namespace

void LengthenLoneWord(std::vector<std::string>& lines, int shortestMs) {
  std::vector<std::size_t> sounding;
  std::vector<PhonemeLine> parsed;
  long long sound = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    PhonemeLine p;
    if (!ParsePhonemeLine(lines[i], p)) continue;
    sounding.push_back(i);
    parsed.push_back(p);
    sound += p.duration;
  }
  // No phonemes, or already long enough: the lines stay unchanged.
  if (sounding.empty() || sound >= shortestMs) return;
  // From the stressed vowel (else the first vowel) to the end: its vowels take the time.
  std::size_t from = 0;
  while (from < parsed.size() && !(parsed[from].stressPoint && IsVowel(parsed[from].name))) ++from;
  if (from == parsed.size()) {
    from = 0;
    while (from < parsed.size() && !IsVowel(parsed[from].name)) ++from;
  }
  std::vector<std::size_t> takers;
  long long weight = 0;
  for (std::size_t k = from; k < parsed.size(); ++k) {
    // Vowels of zero length take no time, so they never get lengthened.
    if (IsVowel(parsed[k].name) && parsed[k].duration > 0) {
      takers.push_back(k);
      weight += parsed[k].duration;
    }
  }
  if (takers.empty()) {
    // No vowel at all: the last sound is drawn out.
    takers.push_back(parsed.size() - 1);
    weight = std::max<long long>(parsed.back().duration, 1);
  }
  // Example: sound 120 ms, shortestMs 200 give extra 80; vowels of 60 and 20 (weight 80) get 80 *
  // 60 / 80 = 60 and the rest, 20.
  const long long extra = shortestMs - sound;
  long long given = 0;
  for (std::size_t t = 0; t < takers.size(); ++t) {
    const std::size_t k = takers[t];
    // The last taker gets what is left, so the truncation of integer division loses no
    // millisecond.
    const long long add = t + 1 == takers.size()
                              ? extra - given
                              : extra * std::max<long long>(parsed[k].duration, 1) / weight;
    given += add;
    lines[sounding[k]] = WithDuration(lines[sounding[k]], parsed[k].duration + add);
  }
}

}  // namespace falare
