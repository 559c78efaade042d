/*
 * Reads the console's settings from the bare ini file into a ConsoleConfig, reading each key with
 * a default. An empty result leaves the field's initial value, except the font sizes, which are
 * then derived from the work area. Numbers and the colour table go through a small parser that
 * accepts decimal and hexadecimal, and out-of-range values are narrowed by masking rather than
 * rejected.
 */
#include "console/console_config.h"

#include <cctype>

#include "platform/profile.h"

namespace falare {
namespace {

// Parses a whole number; `whole` tells whether the text was nothing but that number.
std::int32_t ParseNumber(std::string_view t, bool& whole) {
  // Skips leading spaces, reads an optional sign, then a '$' or 0x prefix for hexadecimal; digits
  // accumulate in unsigned arithmetic, wrapping modulo 2^32, and stop at the first non-digit.
  std::size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  int base = 10;
  if (i < t.size() && t[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  std::uint32_t value = 0;
  std::size_t digits = 0;
  for (; i < t.size(); ++i, ++digits) {
    int c = static_cast<unsigned char>(t[i]);
    int d = std::isdigit(c) ? c - '0' : (base == 16 && std::isxdigit(c)) ? std::tolower(c) - 'a' + 10 : -1;
    if (d < 0) break;
    value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
  }
  // Whole needs at least one digit and no leftover text: "$1F" is 31 and whole, "12 " is 12 but
  // not whole, and "" is 0 and not whole.
  whole = digits > 0 && i == t.size();
  // Negation is done unsigned, so "-3" returns -3 without signed overflow.
  return static_cast<std::int32_t>(negative ? 0u - value : value);
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool FirstIsS(const std::string& v) { return !v.empty() && std::toupper(static_cast<unsigned char>(v[0])) == 'S'; }

}  // namespace

// Discards the whole flag, so "7abc" reads as 7.
std::int32_t ParseConsoleNumber(std::string_view text) {
  bool whole;
  return ParseNumber(text, whole);
}

void ParseColourTable(std::string_view value, std::uint8_t map[16]) {
  // The added comma terminates the last entry, so "0,1,2" yields three entries.
  std::string s = std::string(value) + ",";
  for (int i = 0; i < 16; ++i) {
    std::size_t comma = s.find(',');
    if (comma == std::string::npos) return;
    std::size_t p = comma + 1;  // 1-based position of the comma, taken before trimming
    std::string_view t = Trim(s);
    std::string_view entry = t.substr(0, p - 1);
    bool whole;
    // Each entry keeps only its low byte. The first entry that is not a whole number is still
    // stored; then parsing stops and the later entries keep what they held.
    map[i] = static_cast<std::uint8_t>(ParseNumber(entry, whole) & 0xFF);
    if (!whole) return;
    s.erase(0, p);
  }
}

ConsoleConfig LoadConsoleConfig(int workWidth, int workHeight) {
  ConsoleConfig c;
  const std::string file = platform::BareIniPath();
  auto read = [&](const char* section, const char* key, const char* def, std::size_t max = 79) {
    return platform::ReadProfileString(file, section, key, def, max);
  };
  std::int32_t background = 0, letters = 7;

  if (auto v = read("VIDEO", "TABCORES", "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15"); !v.empty())
    ParseColourTable(v, c.colourMap);
  if (auto v = read("VIDEO", "CORESFIXAS", "N"); !v.empty()) c.fixedColours = FirstIsS(v);
  if (auto v = read("VIDEO", "LENTO", "N"); !v.empty()) c.slowScroll = FirstIsS(v);
  if (auto v = read("VIDEO", "CORFUNDO", "0"); !v.empty()) background = ParseConsoleNumber(v);
  if (auto v = read("VIDEO", "CORLETRA", "15"); !v.empty()) letters = ParseConsoleNumber(v);
  // Only the low byte counts; unsigned arithmetic keeps a huge configured number defined.
  c.textAttribute = static_cast<std::uint8_t>((static_cast<std::uint32_t>(background) << 4) |
                                              static_cast<std::uint32_t>(letters));

  c.brailleMode = 0;
  // Keeps the first character's low two bits: '0'..'3' give 0..3, and '4' wraps to 0.
  if (auto v = read("BRAILLE", "MODO", "0"); !v.empty()) c.brailleMode = static_cast<unsigned char>(v[0]) & 3;
  c.magnifier = 2;
  // Only one character is read and its low three bits give 0..7, so '8' yields 0, which the next
  // line turns into 2.
  if (auto v = read("VIDEO", "AMPLIF", "2", 1); !v.empty()) c.magnifier = static_cast<unsigned char>(v[0]) & 7;
  if (c.magnifier == 0) c.magnifier = 2;  // the magnifier divides by it

  if (auto v = read("VIDEO", "FONTE", "Lucida Console"); !v.empty()) c.fontFace = v;
  // An empty width scales 13 by the work width over 1024, so 1920 gives 24. The height likewise
  // scales 28 by the height over 734, so 738 gives 28.
  if (auto v = read("VIDEO", "LARGURALETRA", ""); !v.empty()) c.fontWidth = ParseConsoleNumber(v);
  else c.fontWidth = static_cast<std::int32_t>(workWidth / 1024.0 * 13);
  if (auto v = read("VIDEO", "ALTURALETRA", ""); !v.empty()) c.fontHeight = ParseConsoleNumber(v);
  else c.fontHeight = static_cast<std::int32_t>(workHeight / 734.0 * 28);
  // The default "SIM" (and NAO, S, N) places the window maximized in the corner; a value whose
  // second letter is S, such as SS, leaves it at the system's default place.
  if (auto v = read("VIDEO", "CANTOTELA", "SIM"); !v.empty())
    c.maximize = v.size() < 2 || std::toupper(static_cast<unsigned char>(v[1])) != 'S';
  return c;
}

}  // namespace falare
