// Screen review: a modal key loop that lets a blind user explore the console screen. A review
// position moves over the 80 x 25 cells; characters, words, fields, rows or the whole screen
// are read aloud; a text can be searched, a row and column jumped to, and the screen copied to
// the clipboard. Esc leaves, and the console cursor goes back where it was.
#pragma once
#include <cstdint>
#include <string>

namespace falare {

// The text of the last search (kept for the whole run; F5 sets it, Ctrl+F5 reuses it).
extern std::string ReviewSearchText;

void ReviewScreen();
// The character of a cell; a blank outside the screen.
std::uint8_t ReviewCharAt(int row, int column);
// The attribute of a cell; 0 outside the screen.
std::uint8_t ReviewAttributeAt(int row, int column);

}  // namespace falare
