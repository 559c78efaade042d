/*
 * Checks the console settings parser. ParseColourTable and ParseConsoleNumber are tested directly
 * on strings. LoadConsoleConfig is tested through the ConsoleTest fixture, which either writes an
 * ini file or points the config path elsewhere before each load. The expected values pin down edge
 * cases such as cut-off lists, blank values and numbers wider than a byte.
 */
#include "console/console_config.h"

#include <algorithm>
#include <iterator>

#include "console_fixture.h"

namespace falare::testing {
namespace {

using ConfigTest = ConsoleTest;

// Starts from the identity table, so any entry the parser leaves alone still equals its index.
std::vector<int> Map(const char* value) {
  std::uint8_t m[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  ParseColourTable(value, m);
  return {m, m + 16};
}

TEST(ColourTable, CommaQuirks) {
  // An empty value sets only the first colour, to 0; the rest keep their value.
  std::uint8_t kept[16];
  // Filling with 9 rather than the identity tells an untouched entry apart from one set to its own
  // index.
  std::fill(std::begin(kept), std::end(kept), 9);
  ParseColourTable("", kept);
  EXPECT_EQ(std::vector<int>(kept, kept + 16), (std::vector<int>{0, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}));
  auto swapped = Map("1,0");
  EXPECT_EQ(swapped[0], 1);
  EXPECT_EQ(swapped[1], 0);
  EXPECT_EQ(std::vector<int>(swapped.begin() + 2, swapped.end()), (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
  auto blank = Map("1, 0,5");  // the blank makes the second entry end in a comma: the list stops
  EXPECT_EQ(blank[0], 1);
  EXPECT_EQ(blank[1], 0);
  EXPECT_EQ(blank[2], 2);
  // The non-numeric entry is stored as 0, and 7 does not land in entry 2.
  auto bad = Map("15,x,7");
  EXPECT_EQ(bad[0], 15);
  EXPECT_EQ(bad[1], 0);
  EXPECT_EQ(bad[2], 2);
  auto hex = Map("$F,0x0e,300");
  EXPECT_EQ(hex[0], 15);
  EXPECT_EQ(hex[1], 14);
  // Only the low byte is kept, so 300 becomes 44.
  EXPECT_EQ(hex[2], 300 & 0xFF);
}

TEST(ConsoleNumber, Forms) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {{"12", 12}, {"  -3", -3}, {"+7x", 7}, {"$1f", 31}, {"0x10", 16}, {"abc", 0}, {"", 0}};
  // Streaming the text names the failing input string.
  for (const auto& c : cases) EXPECT_EQ(ParseConsoleNumber(c.text), c.value) << c.text;
}

TEST_F(ConfigTest, DefaultsWithoutFile) {
  // A path to a file that does not exist makes every field take its default.
  platform::SetConfigFileOverride((dir_ / "missing.ini").string());
  ConsoleConfig c = LoadConsoleConfig(1024, 738);
  EXPECT_EQ(c.textAttribute, 0x0F);
  EXPECT_FALSE(c.fixedColours);
  EXPECT_EQ(c.brailleMode, 0);
  EXPECT_EQ(c.magnifier, 2);
  EXPECT_EQ(c.fontFace, "Lucida Console");
  EXPECT_EQ(c.fontWidth, 13);
  EXPECT_EQ(c.fontHeight, 28);
  EXPECT_TRUE(c.maximize);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(c.colourMap[i], i);
}

// Background goes in the high nibble: CORFUNDO=1 with CORLETRA=14 gives 1*16+14 = 0x1E. Width and
// height, and the first two colour entries, are packed into one number so one check covers both.
// Lowercase section and key names are still read.
TEST_F(ConfigTest, KeysAndTheirQuirks) {
  struct Case {
    const char* ini;
    std::function<void(const ConsoleConfig&)> check;
  } cases[] = {
      {"[VIDEO]\nCORLETRA=\n", [](auto& c) { EXPECT_EQ(c.textAttribute, 0x07); }},  // empty: light grey
      {"[VIDEO]\nCORLETRA=20\n", [](auto& c) { EXPECT_EQ(c.textAttribute, 20); }},  // spills into background
      {"[VIDEO]\nCORFUNDO=1\nCORLETRA=14\n", [](auto& c) { EXPECT_EQ(c.textAttribute, 0x1E); }},
      // Numbers far past a byte keep only their low bits, without overflowing.
      {"[VIDEO]\nCORFUNDO=99999999999\nCORLETRA=2\n", [](auto& c) { EXPECT_EQ(c.textAttribute, 0xF2); }},
      {"[VIDEO]\nAMPLIF=35\n", [](auto& c) { EXPECT_EQ(c.magnifier, 3); }},
      {"[VIDEO]\nAMPLIF=8\n", [](auto& c) { EXPECT_EQ(c.magnifier, 2); }},
      {"[VIDEO]\nAMPLIF=9\n", [](auto& c) { EXPECT_EQ(c.magnifier, 1); }},
      {"[BRAILLE]\nMODO=3\n", [](auto& c) { EXPECT_EQ(c.brailleMode, 3); }},
      {"[VIDEO]\nCORESFIXAS=sim\nLENTO=s\n", [](auto& c) { EXPECT_TRUE(c.fixedColours && c.slowScroll); }},
      {"[VIDEO]\nLARGURALETRA=0\nALTURALETRA=17\n", [](auto& c) { EXPECT_EQ(c.fontWidth * 100 + c.fontHeight, 17); }},
      {"[VIDEO]\nCANTOTELA=SS\n", [](auto& c) { EXPECT_FALSE(c.maximize); }},
      {"[VIDEO]\nCANTOTELA=NAO\n", [](auto& c) { EXPECT_TRUE(c.maximize); }},
      {"[VIDEO]\nCANTOTELA=N\n", [](auto& c) { EXPECT_TRUE(c.maximize); }},
      {"[video]\ntabcores=1,0\n", [](auto& c) { EXPECT_EQ(c.colourMap[0] * 10 + c.colourMap[1], 10); }},
  };
  // Each case rewrites the ini before loading, so no setting carries over from the case before.
  for (const auto& c : cases) {
    WriteIni(c.ini);
    SCOPED_TRACE(c.ini);
    c.check(LoadConsoleConfig(1024, 738));
  }
}

// Font size comes from the work area passed in: 800x572 gives 10x21, and 1920x1040 gives 24x39.
TEST_F(ConfigTest, FontSizeFollowsWorkArea) {
  EXPECT_EQ(LoadConsoleConfig(800, 572).fontWidth, 10);
  EXPECT_EQ(LoadConsoleConfig(800, 572).fontHeight, 21);
  EXPECT_EQ(LoadConsoleConfig(1920, 1040).fontWidth, 24);
  EXPECT_EQ(LoadConsoleConfig(1920, 1040).fontHeight, 39);
}

}  // namespace
}  // namespace falare::testing
