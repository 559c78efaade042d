// The spoken line editor: edits one line of text in place on the console for a user who does
// not see it. Movements speak the character reached, deletions say so, whole-field operations
// confirm themselves with recorded words, and hot keys read the field, a token, the position,
// the time or the date, open screen review, play touch tones or open the word at the cursor.
#pragma once
#include <cstdint>
#include <string>

namespace falare {

// Typed characters are spoken (F4 toggles it); on at start-up.
extern bool EchoTyping;

inline constexpr int MaxEditLength = 2048;

// Edits `text` at column x, row y (1-based), at most lengthLimit characters, showing `width` of
// them; editable false allows moving and reading only. Returns the key that ended editing (its
// character code, or the extended code). On return `text` has no trailing blanks.
std::uint8_t EditLine(std::string& text, int x, int y, int lengthLimit, int width, bool editable);

}  // namespace falare
