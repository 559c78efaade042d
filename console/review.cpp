/*
 * Lets the user move a review position over the screen's cells and hear characters, words, rows,
 * fields and ranges. ReviewScreen starts it at the cursor and loops: it moves the cursor to the
 * position, reads one key with ReadKey, acts on it in ReviewKey and clamps the position with
 * BringIntoRange, until Esc puts the cursor back. All commands share Pos; ReadRange either
 * restores it or leaves it where reading stopped. ReviewSearchText keeps the last search text
 * between calls, so a repeat search still works in a later review.
 */
#include "console/review.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "console/console.h"
#include "console/keyboard.h"
#include "speech/frontend/speech.h"

namespace falare {

std::string ReviewSearchText;

// Rows and columns are 1-based, and cells off the screen read as blanks, so scans may step one
// past an edge. ScreenCharAt takes the column first.
std::uint8_t ReviewCharAt(int row, int column) {
  if (row < 1 || row > ScreenRows || column < 1 || column > ScreenColumns) return ' ';
  return ScreenCharAt(column, row);
}

std::uint8_t ReviewAttributeAt(int row, int column) {
  if (row < 1 || row > ScreenRows || column < 1 || column > ScreenColumns) return 0;
  return ScreenAttributeAt(column, row);
}

namespace {

// Digits, ASCII letters and the accented letters of Portuguese (Windows-1252).
bool IsWordChar(std::uint8_t c) {
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  // Only these upper-case codes and the codes 0x20 above them count.
  static constexpr std::uint8_t accented[] = {0xC0, 0xC1, 0xC2, 0xC3, 0xC7, 0xC9, 0xCA, 0xCD, 0xD1, 0xD3, 0xD4, 0xD5, 0xDA};
  for (std::uint8_t a : accented)
    if (c == a || c == a + 0x20) return true;
  return false;
}

bool IsConsonant(std::uint8_t c) {
  if (c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c - 32);
  // Y counts as a consonant and accented letters never do; ReadWord spells a word made only of
  // consonants instead of speaking it.
  return c >= 'A' && c <= 'Z' && std::string_view("AEIOU").find(static_cast<char>(c)) == std::string_view::npos;
}

// Field separators: ! : ? | and the box-drawing range of the PC text-mode code page.
bool IsSeparator(std::uint8_t c) { return c == 33 || c == 58 || c == 63 || c == 124 || (c >= 176 && c <= 223); }

struct Review {
  int row = 1, column = 1;
};
Review Pos;

void SpeakCharAtPosition(int row, int column) { SpeakCharacter(ReviewCharAt(row, column)); }

// A row whose last non-blank is in column 10 gives 11; a blank row gives 1.
int AfterLastNonBlank(int row) {
  for (int c = ScreenColumns; c >= 1; --c)
    if (ReviewCharAt(row, c) != ' ') return c + 1;
  return 1;
}

void BeepClickBeep() {
  PlayBeep();
  PlayClick();
  PlayBeep();
}

struct KeyRead {
  int code = 0;
  bool extended = false;
};

// Extended keys arrive as 0 and then a code, so one call takes both; every key cuts off speech in
// progress.
KeyRead ReadKey() {
  KeyRead k;
  std::uint8_t b = GetKey();
  if (b == 0) {
    k.extended = true;
    k.code = GetKey();
  } else {
    k.code = b;
  }
  StopSpeech();
  return k;
}

// Reads the word at the review position; the column ends just after it.
void ReadWord() {
  while (ReviewCharAt(Pos.row, Pos.column) == ' ' && Pos.column < ScreenColumns) ++Pos.column;
  if (Pos.column >= ScreenColumns) return;
  std::string word;
  MoveCursor(Pos.column, Pos.row);
  word += static_cast<char>(ReviewCharAt(Pos.row, Pos.column));
  ++Pos.column;
  while (Pos.column <= ScreenColumns && IsWordChar(ReviewCharAt(Pos.row, Pos.column))) {
    MoveCursor(Pos.column, Pos.row);
    word += static_cast<char>(ReviewCharAt(Pos.row, Pos.column));
    ++Pos.column;
  }
  // A lone character takes in the run of its repeats but says at most three: "-----" is spoken
  // "---" and the column moves past all five.
  if (word.size() == 1) {
    while (Pos.column <= ScreenColumns && ReviewCharAt(Pos.row, Pos.column) == static_cast<std::uint8_t>(word[0])) {
      if (word.size() < 3) word += word[0];
      ++Pos.column;
    }
    SpeakText(word);
    return;
  }
  bool consonants = std::all_of(word.begin(), word.end(), [](char c) { return IsConsonant(static_cast<std::uint8_t>(c)); });
  if (consonants) SpellText(word);
  else SpeakText(word);
}

void ReadRange(int r1, int c1, int r2, int c2, bool restore) {
  // An empty range on one row, such as the field of a separator, only beeps.
  if (r1 == r2 && c2 < c1) {
    PlayBeep();
    return;
  }
  Review saved = Pos;
  Pos.column = c1;
  for (int r = r1; r <= r2; ++r) {
    Pos.row = r;
    int last = r == r2 ? c2 : ScreenColumns;
    // With the engine, each row's slice is spoken as one text; without it, the row is read word by
    // word until a key is waiting.
    if (EngineActive) {
      std::string text;
      for (int c = std::max(Pos.column, 1); c <= std::min(last, ScreenColumns); ++c) text += static_cast<char>(ReviewCharAt(r, c));
      SpeakText(text);
    } else {
      while (Pos.column <= last && !KeyWaiting()) {
        while (Pos.column <= last && ReviewCharAt(r, Pos.column) == ' ') ++Pos.column;
        if (Pos.column > last || Pos.column >= ScreenColumns) break;
        ReadWord();
      }
    }
    // KeyWaiting does not take the key, so it stays queued for the review loop.
    if (KeyWaiting()) break;
    if (r < r2) {
      Pos.column = 1;
      PlayClick();
    }
  }
  SpeechActive();
  // Reading that reaches the row end leaves the column after the last non-blank of the row last
  // read, unless restore puts Pos back.
  if (c2 >= ScreenColumns) Pos.column = AfterLastNonBlank(Pos.row);
  if (restore) Pos = saved;
}

void ReadRow() { ReadRange(Pos.row, 1, Pos.row, ScreenColumns, true); }

// Columns of the field around the position: [fs, fe]; fs > fe on a separator.
void FieldBounds(int& fs, int& fe) {
  // The field is the run of cells with the position's attribute and no separator: at column 5 of
  // such a run from 3 to 8, fs is 3 and fe is 8.
  std::uint8_t attr = ReviewAttributeAt(Pos.row, Pos.column);
  auto inField = [&](int c) { return ReviewAttributeAt(Pos.row, c) == attr && !IsSeparator(ReviewCharAt(Pos.row, c)); };
  if (!inField(Pos.column)) {
    fs = Pos.column + 1;
    fe = Pos.column - 1;
    return;
  }
  fs = fe = Pos.column;
  while (fs > 1 && inField(fs - 1)) --fs;
  while (fe < ScreenColumns && inField(fe + 1)) ++fe;
}

void WordLeft() {
  // Goes to the start of the word before the position, or of the word the position is inside;
  // beeps on reaching column 1 and clicks otherwise.
  int c = Pos.column - 1;
  while (c >= 1 && ReviewCharAt(Pos.row, c) == ' ') --c;
  if (c < 1) {
    PlayBeep();
    Pos.column = 1;
    return;
  }
  while (c > 1 && ReviewCharAt(Pos.row, c - 1) != ' ') --c;
  Pos.column = c;
  if (c == 1) PlayBeep();
  else PlayClick();
}

void WordRight() {
  // Passes the rest of the current word and the blanks after it; with no later word it beeps and
  // goes after the row's last non-blank.
  int c = Pos.column;
  while (c <= ScreenColumns && ReviewCharAt(Pos.row, c) != ' ') ++c;
  while (c <= ScreenColumns && ReviewCharAt(Pos.row, c) == ' ') ++c;
  if (c <= ScreenColumns) {
    Pos.column = c;
    PlayClick();
  } else {
    PlayBeep();
    Pos.column = AfterLastNonBlank(Pos.row);
  }
}

void TwoLetterCommand(int first) {
  char a = static_cast<char>(first >= 'a' && first <= 'z' ? first - 32 : first);
  if (a == 'L') a = 'T';
  if (a != 'F' && a != 'I' && a != 'T') return BeepClickBeep();
  std::uint8_t b = GetKey();
  StopSpeech();
  if (b == 0) {
    GetKey();
    return BeepClickBeep();
  }
  if (b >= 'a' && b <= 'z') b = static_cast<std::uint8_t>(b - 32);
  if (b != 'C' && b != 'L' && b != 'T') return BeepClickBeep();
  int fs = 0, fe = 0;
  if (b == 'C') FieldBounds(fs, fe);
  const int r = Pos.row, c = Pos.column;
  switch (a) {
    case 'T':
      if (b == 'T') ReadRange(1, 1, ScreenRows, ScreenColumns, false);
      else if (b == 'L') ReadRange(r, 1, r, ScreenColumns, true);
      else ReadRange(r, fs, r, fe, true);
      break;
    case 'I':
      if (b == 'T') ReadRange(1, 1, r, c - 1, false);
      else if (b == 'L') ReadRange(r, 1, r, c - 1, true);
      else ReadRange(r, fs, r, c, true);
      break;
    case 'F':
      if (b == 'T') ReadRange(r, c, ScreenRows, ScreenColumns, false);
      else if (b == 'L') ReadRange(r, c, r, ScreenColumns, true);
      else ReadRange(r, c, r, fe, true);
      break;
  }
}

void FindAgain() {
  const std::string& wanted = ReviewSearchText;
  if (!wanted.empty()) {
    for (int r = CursorRow(); r <= ScreenRows; ++r) {
      std::string line;
      for (int c = 1; c <= ScreenColumns; ++c) line += static_cast<char>(ReviewCharAt(r, c));
      // Columns up to and including the cursor column are masked with NUL bytes, so on the cursor
      // row a match must start after it: with the cursor at column 5, the earliest hit is column
      // 6. Matching is case-sensitive and does not wrap to the top.
      if (r == CursorRow()) std::fill(line.begin(), line.begin() + std::min(CursorColumn(), ScreenColumns), '\0');
      std::size_t at = line.find(wanted);
      if (at != std::string::npos) {
        Pos.row = r;
        Pos.column = static_cast<int>(at) + 1;
        PlayClick();
        return;
      }
    }
  }
  PlayBeep();
  PlayBeep();
}

void Search() {
  SpeakText("Qual texto");
  // Cleared first, so Esc leaves no search text and a later repeat search beeps twice.
  ReviewSearchText.clear();
  for (;;) {
    KeyRead k = ReadKey();
    if (k.extended) continue;  // extended keys type nothing
    if (k.code == 27) return;
    if (k.code == 13) break;
    if (k.code == 8) {
      if (!ReviewSearchText.empty()) {
        PlayMessageFile("_DEL");
        SpeakCharacter(static_cast<std::uint8_t>(ReviewSearchText.back()));
        ReviewSearchText.pop_back();
      }
      continue;
    }
    ReviewSearchText += static_cast<char>(k.code);
    SpeakCharacter(static_cast<std::uint8_t>(k.code));
  }
  FindAgain();
}

void GoTo() {
  SpeakText("Entre linha e coluna");
  int digits[4];
  // Four digits, two for the row and then two for the column: 0512 goes to row 5, column 12;
  // values off the screen are clamped once the key is handled.
  for (int& d : digits) {
    KeyRead k = ReadKey();
    if (k.extended || k.code < '0' || k.code > '9') {
      PlayBeep();
      PlayBeep();
      return;
    }
    SpeakCharacter(static_cast<std::uint8_t>(k.code));
    d = k.code - '0';
  }
  Pos.row = digits[0] * 10 + digits[1];
  Pos.column = digits[2] * 10 + digits[3];
}

void FirstLetter(bool fromTop) {
  auto isLetter = [](std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (fromTop) {
    for (int r = 1; r <= ScreenRows; ++r)
      for (int c = 1; c <= ScreenColumns; ++c)
        if (isLetter(ReviewCharAt(r, c))) {
          Pos = {r, c};
          return ReadRow();
        }
  } else {
    for (int r = ScreenRows; r >= 1; --r)
      for (int c = ScreenColumns; c >= 1; --c)
        if (isLetter(ReviewCharAt(r, c))) {
          Pos = {r, c};
          return ReadRow();
        }
  }
  ReadRow();
}

void CopyScreen() {
  std::string all;
  for (int r = 1; r <= ScreenRows; ++r) {
    for (int c = 1; c <= ScreenColumns; ++c) all += static_cast<char>(ReviewCharAt(r, c));
    all += "\r\n";
  }
  CopyToClipboard(all.c_str());
}

// Acts on one key; false for Esc.
bool ReviewKey(const KeyRead& k) {
  if (!k.extended) {
    switch (k.code) {
      case 27: return false;
      case 13:
        // Past the last row, BringIntoRange pulls the row back with a beep.
        ++Pos.row;
        Pos.column = 1;
        PlayClick();
        return true;
      case 32: ReadRow(); return true;
      case 8:
        if (Pos.column > 1) SpeakCharAtPosition(Pos.row, Pos.column - 1);
        else PlayBeep();
        --Pos.column;
        return true;
      case 9: {
        int fs = 0, fe = 0;
        FieldBounds(fs, fe);
        // fe + 1 is the cell that ends the field, so the position lands just after it.
        Pos.column = fe + 2;
        PlayClick();
        if (Pos.column > ScreenColumns) Pos.column = AfterLastNonBlank(Pos.row);
        return true;
      }
      case 11: case 12: SpeakText(std::to_string(Pos.row) + " " + std::to_string(Pos.column)); return true;
      case 3: CopyScreen(); return true;
      default:
        if ((k.code >= 'A' && k.code <= 'Z') || (k.code >= 'a' && k.code <= 'z')) TwoLetterCommand(k.code);
        else BeepClickBeep();
        return true;
    }
  }
  // These are the codes of kExtendedKeys in keyboard.cpp: 75/77 Left/Right, 72/80 Up/Down, 73/81
  // PgUp/PgDn, 71/79 Home/End, 115/116 Ctrl+Left/Right, 59/94 F1/Ctrl+F1, 63/98 F5/Ctrl+F5, 64 F6,
  // and 132/118 Ctrl+PgUp/PgDn.
  switch (k.code) {
    case 75:
      // At column 1 the column still drops to 0, which BringIntoRange turns back into 1.
      if (Pos.column > 1) SpeakCharAtPosition(Pos.row, Pos.column - 1);
      else PlayBeep();
      --Pos.column;
      break;
    case 77:
      if (Pos.column <= ScreenColumns + 1) SpeakCharAtPosition(Pos.row, Pos.column);
      else PlayBeep();
      ++Pos.column;
      break;
    case 72:
      Pos.column = 1;
      if (Pos.row - 1 < 1) {
        PlayBeep();
        Pos.row = 1;
      } else {
        --Pos.row;
        ReadRow();
      }
      break;
    case 80:
      Pos.column = 1;
      if (Pos.row + 1 > ScreenRows) {
        PlayBeep();
        Pos.row = ScreenRows;
      } else {
        ++Pos.row;
        PlayClick();
        ReadRow();
      }
      break;
    case 73: Pos = {1, 1}; ReadRow(); break;
    case 81: Pos = {ScreenRows, 1}; ReadRow(); break;
    case 71: Pos.column = 1; break;
    case 79: Pos.column = AfterLastNonBlank(Pos.row); break;
    case 115: WordLeft(); break;
    case 116: WordRight(); break;
    case 59:
      // Skipped when a key already waits and EngineActive is set, so the key is handled at once.
      if (!(KeyWaiting() && EngineActive)) ReadWord();
      if (Pos.column >= ScreenColumns) {
        PlayClick();
        Pos.column = AfterLastNonBlank(Pos.row);
      }
      break;
    case 94: {
      int fs = 0, fe = 0;
      FieldBounds(fs, fe);
      ReadRange(Pos.row, fs, Pos.row, fe, true);
      break;
    }
    case 63: Search(); break;
    case 98: FindAgain(); break;
    case 64: GoTo(); break;
    case 132: FirstLetter(true); break;
    case 118: FirstLetter(false); break;
    default: BeepClickBeep(); break;
  }
  return true;
}

void BringIntoRange() {
  if (Pos.column < 1) {
    Pos.column = 1;
    PlayBeep();
  }
  if (Pos.column > ScreenColumns + 1) {
    Pos.column = ScreenColumns;
    PlayBeep();
  }
  if (Pos.row < 1) {
    Pos.row = 1;
    PlayBeep();
  }
  if (Pos.row > ScreenRows) {
    Pos.row = ScreenRows;
    PlayBeep();
  }
}

}  // namespace

void ReviewScreen() {
  PlayBeep();
  // Review starts at the cursor, whose place is restored on leaving.
  Pos = {CursorRow(), CursorColumn()};
  const Review saved = Pos;
  for (;;) {
    MoveCursor(Pos.column, Pos.row);
    KeyRead k = ReadKey();
    if (!ReviewKey(k)) break;
    BringIntoRange();
  }
  PlayBeep();
  PlayBeep();
  MoveCursor(saved.column, saved.row);
}

}  // namespace falare
