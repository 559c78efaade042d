// Names of table-driven cases for GoogleTest: the case's word or text, in ASCII, so that a run
// can pick a word ("ctest -R casa") and a failure names it. Portuguese letters of Windows-1252
// lose their accents ("não" -> "nao"); any other character becomes "_" (a run of them one "_",
// so "-5" -> "_5"); a text with no letter or digit is named by its bytes in hex ("?" -> "x3F");
// a name already taken by an earlier case gets "_2", "_3", ...
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace falare::quira_test {

// The ASCII spelling of one Windows-1252 byte; empty when it has none.
inline std::string AsciiLetter(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
    return std::string(1, static_cast<char>(c));
  switch (c) {
    case 0x8A: return "S";
    case 0x8C: return "OE";
    case 0x8E: return "Z";
    case 0x9A: return "s";
    case 0x9C: return "oe";
    case 0x9E: return "z";
    case 0x9F: return "Y";
    case 0xAA: return "a";  // ª
    case 0xBA: return "o";  // º
    case 0xC6: return "AE";
    case 0xC7: return "C";
    case 0xD0: return "D";
    case 0xD1: return "N";
    case 0xD7: return "";   // ×
    case 0xDE: return "TH";
    case 0xDF: return "ss";
    case 0xE6: return "ae";
    case 0xE7: return "c";
    case 0xF0: return "d";
    case 0xF1: return "n";
    case 0xF7: return "";   // ÷
    case 0xFE: return "th";
    default: break;
  }
  // The accented vowels sit in runs: À-Å, È-Ë, Ì-Ï, Ò-Ö, Ø, Ù-Ü, Ý and their small letters.
  static constexpr struct {
    unsigned char first, last;
    const char* letter;
  } kRuns[] = {{0xC0, 0xC5, "A"}, {0xC8, 0xCB, "E"}, {0xCC, 0xCF, "I"}, {0xD2, 0xD6, "O"},
               {0xD8, 0xD8, "O"}, {0xD9, 0xDC, "U"}, {0xDD, 0xDD, "Y"}, {0xE0, 0xE5, "a"},
               {0xE8, 0xEB, "e"}, {0xEC, 0xEF, "i"}, {0xF2, 0xF6, "o"}, {0xF8, 0xF8, "o"},
               {0xF9, 0xFC, "u"}, {0xFD, 0xFD, "y"}, {0xFF, 0xFF, "y"}};
  for (const auto& r : kRuns)
    if (c >= r.first && c <= r.last) return r.letter;
  return {};
}

// The name of one Windows-1252 text, before duplicates are told apart.
inline std::string TestNameOf(std::string_view text) {
  if (text.empty()) return "empty";
  std::string name;
  bool letters = false;
  for (char ch : text) {
    std::string ascii = AsciiLetter(static_cast<unsigned char>(ch));
    letters = letters || !ascii.empty();
    if (!ascii.empty()) name += ascii;
    else if (name.empty() || name.back() != '_') name += '_';
  }
  if (letters) return name;
  name = "x";
  for (char ch : text) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(ch));
    name += hex;
  }
  return name;
}

// A case's text for GoogleTest's messages: in quotes, control characters as \xNN.
inline std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    if (static_cast<unsigned char>(ch) < 0x20) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(ch));
      out += hex;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

// Names of every case of a table, in order, each one different.
inline std::vector<std::string> UniqueTestNames(const std::vector<std::string>& texts) {
  std::vector<std::string> names;
  std::map<std::string, int> seen;
  for (const std::string& text : texts) {
    std::string name = TestNameOf(text);
    std::string unique = name;
    while (seen.count(unique)) unique = name + "_" + std::to_string(++seen[name] + 1);
    seen[unique] = 0;
    names.push_back(unique);
  }
  return names;
}

// A name generator for INSTANTIATE_TEST_SUITE_P over ValuesIn(cases): `text` gives a case's
// Windows-1252 text.
template <typename Case, std::size_t N, typename TextOf>
auto NamesFromText(const Case (&cases)[N], TextOf text) {
  return [&cases, text](const ::testing::TestParamInfo<Case>& info) {
    std::vector<std::string> texts;
    for (const Case& c : cases) texts.push_back(text(c));
    return UniqueTestNames(texts)[info.index];
  };
}

}  // namespace falare::quira_test
