// The console's own settings from FALARE.INI ([VIDEO] and [BRAILLE]), read once when the
// console opens.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace falare {

struct ConsoleConfig {
  std::uint8_t colourMap[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  bool fixedColours = false;
  bool slowScroll = false;
  std::uint8_t textAttribute = 0x0F;
  std::int32_t brailleMode = 0;
  int magnifier = 2;
  std::string fontFace = "Lucida Console";
  std::int32_t fontWidth = 0;
  std::int32_t fontHeight = 0;
  bool maximize = false;
};

// Signed whole number: blanks, sign, decimal digits, or hexadecimal after "$" or "0x";
// the digits before the first unreadable character count (none: 0).
std::int32_t ParseConsoleNumber(std::string_view text);
// TABCORES into a colour map, with its comma quirks.
void ParseColourTable(std::string_view value, std::uint8_t map[16]);

// Reads the keys from the file FALARE.INI names by its bare name; workWidth/Height is the
// screen's work area in pixels (the font size follows it when not configured).
ConsoleConfig LoadConsoleConfig(int workWidth, int workHeight);

}  // namespace falare
