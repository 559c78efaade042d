/*
 * Checks the 80-by-25 text screen behind ConsoleWrite, with columns and rows counted from 1. The
 * tests cover wrapping that waits at column 81, scrolling at row 25 in the current attribute,
 * control bytes, cursor clamping, colour nibbles, fixed colours read from FALARE.INI, paste bounds
 * and redirection of std::cout. Each test clears the screen first and reads rows back through the
 * fixture's Row, which trims trailing blanks.
 */
#include "console_fixture.h"

namespace falare::testing {
namespace {

using ScreenTest = ConsoleTest;

TEST_F(ScreenTest, FullRowKeepsCursorUntilNextCharacterWraps) {
  ClearScreen();
  ConsoleWrite(std::string(80, 'x'));
  // After 80 characters the cursor waits at column 81 on the same row; only the next character
  // wraps it to row 2.
  EXPECT_EQ(CursorColumn(), 81);
  EXPECT_EQ(CursorRow(), 1);
  ConsoleWrite("y");
  EXPECT_EQ(CursorRow(), 2);
  EXPECT_EQ(CursorColumn(), 2);
  EXPECT_EQ(Row(2), "y");
}

TEST_F(ScreenTest, WrapOnLastRowScrolls) {
  ClearScreen();
  ConsoleWrite("first\n");
  MoveCursor(1, 25);
  // The 81st 'z' wraps off row 25, so everything moves up one row and "first" leaves row 1.
  ConsoleWrite(std::string(81, 'z'));
  EXPECT_EQ(Row(1), "");  // "first" scrolled away
  EXPECT_EQ(Row(24), std::string(80, 'z'));
  EXPECT_EQ(Row(25), "z");
  EXPECT_EQ(CursorRow(), 25);
}

TEST_F(ScreenTest, ControlBytes) {
  struct Case {
    const char* write;
    int column, row;
    const char* row1;
    const char* row2;
  } cases[] = {
      {"ab\ncd", 3, 2, "ab", "cd"},     // line feed alone returns to column 1
      {"abc\rX", 2, 1, "Xbc", ""},      // carriage return alone stays on the row
      {"ab\b", 2, 1, "a", ""},          // backspace blanks the cell to the left
      {"\b\bq", 2, 1, "q", ""},         // backspace at column 1 does nothing
      {"a\tb\x01\x0c", 3, 1, "ab", ""},  // tab and other control bytes leave no trace
  };
  for (const auto& c : cases) {
    ClearScreen();
    ConsoleWrite(c.write);
    EXPECT_EQ(CursorColumn(), c.column) << c.write;
    EXPECT_EQ(CursorRow(), c.row) << c.write;
    EXPECT_EQ(Row(1), c.row1) << c.write;
    EXPECT_EQ(Row(2), c.row2) << c.write;
  }
}

// From column 81 a backspace goes back to 80 and blanks that cell, leaving column 79 alone.
TEST_F(ScreenTest, BackspaceAtColumn81BlanksColumn80) {
  ClearScreen();
  ConsoleWrite(std::string(80, 'x') + "\b");
  EXPECT_EQ(CursorColumn(), 80);
  EXPECT_EQ(ScreenCharAt(80, 1), ' ');
  EXPECT_EQ(ScreenCharAt(79, 1), 'x');
}

TEST_F(ScreenTest, LineFeedOnLastRowScrollsInCurrentColours) {
  ClearScreen();
  ConsoleWrite("top");
  MoveCursor(1, 25);
  ConsoleWrite("bottom");
  // 0x1E is background 1, text 14; the new bottom row must be filled in these colours.
  TextAttribute = 0x1E;
  ConsoleWrite("\n");
  EXPECT_EQ(Row(1), "");
  EXPECT_EQ(Row(24), "bottom");
  EXPECT_EQ(Row(25), "");
  EXPECT_EQ(ScreenAttributeAt(1, 25), 0x1E);
  EXPECT_EQ(CursorRow(), 25);
}

TEST_F(ScreenTest, MoveCursorClampsAndClearToLineEnd) {
  ClearScreen();
  MoveCursor(0, 0);
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 1);
  MoveCursor(200, 40);
  EXPECT_EQ(CursorColumn(), 80);
  EXPECT_EQ(CursorRow(), 25);

  MoveCursor(1, 3);
  ConsoleWrite(std::string(80, 'k'));
  ClearToLineEnd();  // at column 81 nothing changes
  EXPECT_EQ(Row(3), std::string(80, 'k'));
  MoveCursor(5, 3);
  ClearToLineEnd();
  EXPECT_EQ(Row(3), "kkkk");
  EXPECT_EQ(CursorColumn(), 5);
}

TEST_F(ScreenTest, FixedColoursIgnoreColourChanges) {
  // CORFUNDO and CORLETRA fix the attribute at 0x1E whatever the colour calls ask for.
  WriteIni("[VIDEO]\nCORESFIXAS=sim\nCORFUNDO=1\nCORLETRA=14\n");
  ClearScreen();
  SetTextColour(4);
  SetBackgroundColour(2);
  EXPECT_EQ(TextAttribute, 0x1E);
  TextAttribute = 0x20;  // direct writes still change it
  EXPECT_EQ(TextAttribute, 0x20);
}

TEST_F(ScreenTest, ColourOperationsSetOneNibble) {
  ClearScreen();
  SetTextColour(0x24);
  SetBackgroundColour(0x31);
  // Only the low nibble of each argument counts: 0x24 gives text 4 and 0x31 gives background 1, so
  // the attribute is 0x14.
  EXPECT_EQ(TextAttribute, 0x14);
  ConsoleWrite("a");
  EXPECT_EQ(ScreenAttributeAt(1, 1), 0x14);
}

TEST_F(ScreenTest, ClipboardPasteCutsToSize) {
  ClearScreen();
  CopyToClipboard("abcdefgh");
  char buf[8] = "zzzzzzz";
  // Size 5 holds four characters and the terminator, so "abcd".
  PasteFromClipboard(buf, 5);
  EXPECT_STREQ(buf, "abcd");
  PasteFromClipboard(buf, 0);  // size 0 leaves the buffer alone
  EXPECT_STREQ(buf, "abcd");
}

TEST_F(ScreenTest, StandardOutputLandsOnScreen) {
  ClearScreen();
  auto* old = std::cout.rdbuf();
  // BindStandardText points cout's buffer at the screen; the old buffer is put back before the
  // checks.
  BindStandardText();
  std::cout << "linha " << 1 << '\n' << "dois";
  std::cout.rdbuf(old);
  EXPECT_EQ(Row(1), "linha 1");
  EXPECT_EQ(Row(2), "dois");
}

}  // namespace
}  // namespace falare::testing
