// The painter's output, played on a small terminal model: the terminal must end up showing the
// cells, with as little written as the changes need.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/linux/terminal_console.h"
#include "platform/text.h"

namespace falare::platform::terminal {
namespace {

// Just enough of a VT terminal for what the painter writes: CUP, ED, SGR colours, DECSTBM,
// line feed (scrolling at the region's bottom), cursor visibility, UTF-8 text without automatic
// wrapping. Like the Linux text console it knows no CSI S: such a sequence is noted as unknown.
// `height` rows (the terminal may be shorter than the screen).
class MiniTerminal {
 public:
  // One terminal position: the UTF-8 text last written there and its colours as "default", "ansi
  // N" or "rgb R G B", the same strings ColourName builds, so Difference can compare them
  // directly.
  struct Cell {
    std::string text = " ";
    std::string fg = "default", bg = "default";
  };
  // The cell array always has kRows rows; with a shorter `height` the rows below it stay unused.
  // bottom_ starts at the last row, so a line feed scrolls the whole terminal until a DECSTBM sets
  // a region.
  explicit MiniTerminal(int height = kRows) : height(height), bottom_(height - 1) {}
  int height;
  Cell cells[kRows][kColumns];
  int x = 0, y = 0;
  bool cursorVisible = true;
  std::string unknown;  // sequences this model does not know

  // Interprets the painter's bytes in order. A failed ASSERT here only returns from Play, and the
  // test is still marked failed.
  void Play(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
      if (s[i] == '\x1b') {
        ASSERT_LT(i + 1, s.size());
        ASSERT_EQ(s[i + 1], '[') << "only CSI sequences expected";
        std::size_t p = i + 2;
        while (p < s.size() && !(s[p] >= 0x40 && s[p] <= 0x7E)) ++p;
        ASSERT_LT(p, s.size());
        Csi(s.substr(i + 2, p - i - 2), s[p]);
        i = p + 1;
        continue;
      }
      if (s[i] == '\n') {
        // A line feed only moves down and never returns to column 0. On the region's bottom it
        // scrolls the region; below the region it stops at the last row without scrolling.
        if (y == bottom_) ScrollRegion();
        else if (y < height - 1) ++y;
        ++i;
        continue;
      }
      // Any control byte other than ESC and LF fails the test, including CR and backspace.
      ASSERT_GE(static_cast<unsigned char>(s[i]), 0x20) << "control byte " << int(s[i]);
      std::size_t start = i;
      // DecodeUtf8 moves i past one character, so start..i is that character's bytes and it takes
      // exactly one cell.
      DecodeUtf8(s, i);
      cells[y][x].text = std::string(s.substr(start, i - start));
      cells[y][x].fg = fg_;
      cells[y][x].bg = bg_;
      // With no automatic wrap the cursor stays on the last column, so further text overwrites
      // that cell.
      if (x < kColumns - 1) ++x;
    }
  }

 private:
  // Splits CSI parameters on ';', with an empty field counting as 0 and non-digits ignored. "3;;5"
  // gives {3,0,5}, and "" gives {0}, so n[0] always exists.
  std::vector<int> Numbers(std::string_view p) {
    std::vector<int> v;
    int n = 0;
    bool any = false;
    for (char c : p) {
      if (c == ';') {
        v.push_back(any ? n : 0);
        n = 0;
        any = false;
      } else if (c >= '0' && c <= '9') {
        n = n * 10 + (c - '0');
        any = true;
      }
    }
    v.push_back(any ? n : 0);
    return v;
  }

  void Csi(std::string_view params, char final) {
    // Of the private-mode sequences only cursor visibility (?25, 'h' shows and 'l' hides) is
    // tracked. The others are ignored and not recorded as unknown.
    if (!params.empty() && params[0] == '?') {
      if (params == "?25") cursorVisible = final == 'h';
      return;
    }
    std::vector<int> n = Numbers(params);
    switch (final) {
      case 'H':
        // CUP is 1-based and a missing or zero parameter means 1. "3;5H" puts the cursor at y=2,
        // x=4. The row is clamped to the terminal's height; the column is only kept at 1 or more.
        y = std::min(std::max(n[0], 1), height) - 1;
        x = std::max(n.size() > 1 ? n[1] : 1, 1) - 1;
        return;
      case 'J':
        // Only ED 2 is modelled. It blanks every cell with the default foreground and the current
        // background, as a real terminal fills with the background colour.
        if (n[0] == 2)
          for (auto& row : cells)
            for (auto& c : row) c = {" ", "default", bg_};
        return;
      case 'r':
        // DECSTBM takes a 1-based top and bottom, where 0 or missing means the screen edge; the
        // bottom is clamped to the last row. The cursor goes home, as on a real terminal.
        top_ = n[0] ? n[0] - 1 : 0;
        bottom_ = std::min(n.size() > 1 && n[1] ? n[1] - 1 : height - 1, height - 1);
        x = y = 0;
        return;
      case 'm':
        // SGR is read parameter by parameter. 0 resets both colours. 38;2;r;g;b and 48;2;r;g;b
        // consume four more parameters. 30–37 and 90–97 give ansi 0–7 and 8–15 (93 gives "ansi
        // 11"), and backgrounds 40–47 and 100–107 work the same way. Anything else, such as bold,
        // is noted as unknown.
        for (std::size_t k = 0; k < n.size(); ++k) {
          int v = n[k];
          if (v == 0) fg_ = bg_ = "default";
          else if ((v == 38 || v == 48) && k + 4 < n.size() && n[k + 1] == 2) {
            std::string rgb = "rgb " + std::to_string(n[k + 2]) + " " + std::to_string(n[k + 3]) + " " +
                              std::to_string(n[k + 4]);
            (v == 38 ? fg_ : bg_) = rgb;
            k += 4;
          } else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97)) fg_ = "ansi " + std::to_string(v < 90 ? v - 30 : v - 82);
          else if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107)) bg_ = "ansi " + std::to_string(v < 100 ? v - 40 : v - 92);
          else unknown += "m" + std::to_string(v) + " ";
        }
        return;
      default:
        // Every other final byte, CSI S among them, lands in `unknown`, which the tests require to
        // stay empty.
        unknown += std::string(params) + final + " ";
    }
  }

  // Moves each row from top_+1 to bottom_ up by one and blanks the bottom row with the current
  // background; rows outside the region stay as they are.
  void ScrollRegion() {
    for (int r = top_; r < bottom_; ++r)
      for (int c = 0; c < kColumns; ++c) cells[r][c] = cells[r + 1][c];
    for (int c = 0; c < kColumns; ++c) cells[bottom_][c] = {" ", "default", bg_};
  }

  std::string fg_ = "default", bg_ = "default";
  int top_ = 0, bottom_;
};

// The expected colour of a cell. The index goes through the colour map, and a map entry above 15
// counts as colour 0. No cell ever expects "default", so the painter must give every cell an
// explicit colour.
std::string ColourName(ColourMode mode, const std::uint8_t* map, int colour) {
  std::uint8_t idx = map[colour & 15] > 15 ? 0 : map[colour & 15];
  if (mode == ColourMode::Ansi16) return "ansi " + std::to_string(AnsiColourOf(idx));
  Rgb c = kPalette[idx];
  return "rgb " + std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b);
}

// The bytes the painter reads: one char per cell, attrs with the foreground in the low nibble and
// the background in the high one, and an identity colour map.
struct Screen {
  std::uint8_t chars[kColumns * kRows];
  std::uint8_t attrs[kColumns * kRows];
  std::uint8_t map[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  Screen() {
    std::fill(std::begin(chars), std::end(chars), ' ');
    // 0x0F is foreground 15 on background 0.
    std::fill(std::begin(attrs), std::end(attrs), 0x0F);
  }
  // The view points into this object's arrays, so edits made before the next Paint are seen by it.
  ScreenCells Cells() { return {chars, attrs, map}; }
  void ScrollUp() {
    std::copy(chars + kColumns, chars + kColumns * kRows, chars);
    std::copy(attrs + kColumns, attrs + kColumns * kRows, attrs);
    std::fill(chars + kColumns * (kRows - 1), chars + kColumns * kRows, ' ');
    // Scrolled-in rows get 0x07, not the initial 0x0F, so their colour differs and has to be
    // painted.
    std::fill(attrs + kColumns * (kRows - 1), attrs + kColumns * kRows, 0x07);
  }
};

// Compares what the model terminal shows with the cells from screen row `top` on; returns the
// first difference.
std::string Difference(const MiniTerminal& t, Screen& s, ColourMode mode, int top = 0) {
  // Terminal row r is checked against screen row top+r across the terminal's height only; the
  // empty string means every cell matched.
  for (int r = 0; r < t.height; ++r)
    for (int c = 0; c < kColumns; ++c) {
      int i = (top + r) * kColumns + c;
      const auto& cell = t.cells[r][c];
      std::string want = std::string(CellText(s.chars[i]));
      std::string fg = ColourName(mode, s.map, s.attrs[i] & 15), bg = ColourName(mode, s.map, s.attrs[i] >> 4);
      if (cell.text != want || cell.fg != fg || cell.bg != bg)
        return "row " + std::to_string(r) + " col " + std::to_string(c) + ": shows '" + cell.text + "' " +
               cell.fg + "/" + cell.bg + ", wants '" + want + "' " + fg + "/" + bg;
    }
  return "";
}

// Attribute 0x1E is foreground 14 on background 1. The expected SGR shows these as 255,255,0 on
// 0,0,255, followed by cell byte 0xE7 written as its two UTF-8 bytes.
TEST(TerminalPainter, FirstPaintClearsAndShowsEveryCellInTrueColour) {
  Screen s;
  const char* text = "Programa de Ajuste de Volume - v 3.0";
  std::copy(text, text + std::strlen(text), s.chars);
  s.chars[100] = 0xE7;  // ç
  s.chars[101] = 0x80;  // €
  s.attrs[100] = 0x1E;  // yellow on blue
  TerminalPainter p(ColourMode::TrueColour);
  std::string out;
  p.Paint(s.Cells(), out);
  EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(out.find("Programa de Ajuste de Volume - v 3.0"), std::string::npos);
  EXPECT_NE(out.find("38;2;255;255;0;48;2;0;0;255m\xc3\xa7"), std::string::npos);
  MiniTerminal t;
  t.Play(out);
  EXPECT_EQ(Difference(t, s, ColourMode::TrueColour), "");
  EXPECT_EQ(t.unknown, "");
  // No caret was set, so the painter hides the cursor.
  EXPECT_FALSE(t.cursorVisible);
}

TEST(TerminalPainter, WritesNothingWhenNothingChangedAndLittleForOneCell) {
  Screen s;
  TerminalPainter p(ColourMode::Ansi16);
  std::string out;
  p.Paint(s.Cells(), out);
  out.clear();
  // An unchanged screen produces no output at all.
  p.Paint(s.Cells(), out);
  EXPECT_EQ(out, "");
  s.chars[2 * kColumns + 4] = 'x';
  p.Paint(s.Cells(), out);
  // Row 2, column 4 becomes CUP "3;5" because CUP is 1-based.
  EXPECT_NE(out.find("\x1b[3;5H"), std::string::npos);
  EXPECT_NE(out.find('x'), std::string::npos);
  EXPECT_LT(out.size(), 30u);
}

TEST(TerminalPainter, SixteenColoursKeepTheClassicColours) {
  // Blue background, yellow letters; brown stays distinct from black and grey.
  Screen s;
  s.attrs[0] = 0x1E;
  TerminalPainter p(ColourMode::Ansi16);
  std::string out;
  p.Paint(s.Cells(), out);
  // In 16 colours, foreground 14 becomes SGR 93 (ansi 11) and background 1 becomes SGR 44 (ansi
  // 4).
  EXPECT_NE(out.find("\x1b[93;44m"), std::string::npos);
  std::vector<bool> seen(16, false);
  for (int i = 0; i < 16; ++i) seen[AnsiColourOf(i)] = true;
  // Every index reaches a different ansi colour, so AnsiColourOf is a permutation of 0 to 15.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 16);
  EXPECT_EQ(AnsiColourOf(6), 3);
  EXPECT_EQ(AnsiColourOf(4), 1);
}

TEST(TerminalPainter, ColourMapChangesRepaintCellsWhoseBytesStayed) {
  Screen s;
  TerminalPainter p(ColourMode::TrueColour);
  std::string out;
  p.Paint(s.Cells(), out);
  MiniTerminal t;
  t.Play(out);
  // Editing the map changes colours while every byte stays the same. The 0x0F cells now use map
  // entry 4 for their letters, expected as 255,0,0.
  s.map[15] = 4;   // letters in red
  // ColourName treats 200 as colour 0, and the painter has to agree.
  s.map[0] = 200;  // out of range: black
  out.clear();
  p.Paint(s.Cells(), out);
  t.Play(out);
  EXPECT_EQ(Difference(t, s, ColourMode::TrueColour), "");
  EXPECT_NE(out.find("38;2;255;0;0"), std::string::npos);
}

TEST(TerminalPainter, ScrollMovesTheTerminalInsteadOfRepainting) {
  Screen s;
  // Each cell gets a letter, and 80 is not a multiple of 26, so neighbouring rows differ and a
  // misplaced scroll shows up.
  for (int i = 0; i < kColumns * kRows; ++i) s.chars[i] = static_cast<std::uint8_t>('a' + i % 26);
  TerminalPainter p(ColourMode::TrueColour);
  std::string out;
  p.Paint(s.Cells(), out);
  MiniTerminal t;
  t.Play(out);
  s.ScrollUp();
  // NoteScrolled tells the painter its cells moved up one row, letting it scroll the terminal
  // instead of rewriting every cell.
  p.NoteScrolled();
  out.clear();
  p.Paint(s.Cells(), out);
  t.Play(out);
  EXPECT_EQ(Difference(t, s, ColourMode::TrueColour), "");
  EXPECT_LT(out.size(), 400u);  // a full repaint is well over 2000 bytes
}

TEST(TerminalPainter, CaretIsTheTerminalCursor) {
  Screen s;
  TerminalPainter p(ColourMode::Ansi16);
  std::string out;
  // Column and row are zero-based, as the model's x and y show.
  p.SetCaret(true, 5, 2);
  p.Paint(s.Cells(), out);
  MiniTerminal t;
  t.Play(out);
  EXPECT_TRUE(t.cursorVisible);
  EXPECT_EQ(t.x, 5);
  EXPECT_EQ(t.y, 2);
  // Painting elsewhere brings the cursor back to the caret.
  s.chars[24 * kColumns + 79] = 'z';
  out.clear();
  p.Paint(s.Cells(), out);
  t.Play(out);
  EXPECT_TRUE(t.cursorVisible);
  EXPECT_EQ(t.x, 5);
  EXPECT_EQ(t.y, 2);
  p.SetCaret(false, 0, 0);
  out.clear();
  p.Paint(s.Cells(), out);
  t.Play(out);
  EXPECT_FALSE(t.cursorVisible);
  // Column 80 is one past the last column.
  p.SetCaret(true, 80, 24);  // after the last column: on the last one
  out.clear();
  p.Paint(s.Cells(), out);
  t.Play(out);
  EXPECT_EQ(t.x, 79);
}

// Many random changes, scrolls, colour map edits and invalidations: after every paint the
// terminal shows exactly the cells.
// Terminals of 25 rows and shorter ones (the window of rows follows the caret).
TEST(TerminalPainter, TerminalAlwaysShowsTheCells) {
  // Full 25-row terminals in both modes, plus 24-row and 7-row ones where the painter shows a
  // window of rows.
  struct Case {
    ColourMode mode;
    int height;
  } cases[] = {{ColourMode::TrueColour, kRows}, {ColourMode::Ansi16, kRows}, {ColourMode::Ansi16, 24}, {ColourMode::TrueColour, 7}};
  for (auto [mode, height] : cases) {
    SCOPED_TRACE(height);
    // A fixed seed makes every run take the same steps.
    std::mt19937 rng(7);
    Screen s;
    TerminalPainter p(mode);
    p.SetVisibleRows(height);
    MiniTerminal t(height);
    int caretRow = 0;
    for (int step = 0; step < 300; ++step) {
      // Out of 20 outcomes, 12 edit runs of cells, 4 scroll one to three rows, 2 edit the map
      // (values up to 19, so some are out of range), 1 invalidates and 1 moves the caret.
      int what = static_cast<int>(rng() % 20);
      if (what < 12) {
        // A run is cut off at the end of the screen.
        int n = 1 + static_cast<int>(rng() % 40), at = static_cast<int>(rng() % (kColumns * kRows));
        for (int k = 0; k < n && at + k < kColumns * kRows; ++k) {
          s.chars[at + k] = static_cast<std::uint8_t>(rng() % 256);
          s.attrs[at + k] = static_cast<std::uint8_t>(rng() % 256);
        }
      } else if (what < 16) {
        int n = 1 + static_cast<int>(rng() % 3);
        for (int k = 0; k < n; ++k) {
          s.ScrollUp();
          p.NoteScrolled();
        }
      } else if (what < 18) {
        s.map[rng() % 16] = static_cast<std::uint8_t>(rng() % 20);
      } else if (what == 18) {
        p.Invalidate();
      } else {
        bool shown = rng() % 2;
        // Column 80 and row 24 are included, covering the caret one past the last column.
        int column = static_cast<int>(rng() % 81);
        caretRow = static_cast<int>(rng() % 25);
        p.SetCaret(shown, column, caretRow);
      }
      std::string out;
      p.Paint(s.Cells(), out);
      t.Play(out);
      // Terminal row 0 must show screen row TopRow, and the caret's row must lie inside the window
      // even when the caret is hidden.
      ASSERT_EQ(Difference(t, s, mode, p.TopRow()), "") << "step " << step;
      ASSERT_LE(p.TopRow(), caretRow);
      ASSERT_LT(caretRow, p.TopRow() + height);
    }
    // The painter never used a sequence the model lacks, such as CSI S.
    EXPECT_EQ(t.unknown, "");
  }
}

// An 80 x 24 terminal: the first 24 rows while the caret is among them; the caret on the last
// row brings it into view, the caret back on the first row brings the title back.
TEST(TerminalPainter, ShortTerminalKeepsTheCaretRowInView) {
  Screen s;
  // Row r starts with letter 'A'+r, so row 0 shows 'A', row 23 'X' and row 24 'Y'.
  for (int r = 0; r < kRows; ++r) s.chars[r * kColumns] = static_cast<std::uint8_t>('A' + r);
  TerminalPainter p(ColourMode::Ansi16);
  p.SetVisibleRows(24);
  MiniTerminal t(24);
  std::string out;
  p.SetCaret(true, 3, 4);
  p.Paint(s.Cells(), out);
  t.Play(out);
  EXPECT_EQ(t.cells[0][0].text, "A");
  EXPECT_EQ(t.cells[23][0].text, "X");
  EXPECT_EQ(t.y, 4);
  // The caret on screen row 24 shifts the window down one row, so the terminal cursor sits on its
  // last row, 23.
  p.SetCaret(true, 0, 24);
  out.clear();
  p.Paint(s.Cells(), out);
  t.Play(out);
  EXPECT_EQ(t.cells[0][0].text, "B");
  EXPECT_EQ(t.cells[23][0].text, "Y");
  EXPECT_EQ(t.y, 23);
  EXPECT_EQ(Difference(t, s, ColourMode::Ansi16, 1), "");
  // With the caret hidden at row 0, the window returns to the top.
  p.SetCaret(false, 0, 0);
  out.clear();
  p.Paint(s.Cells(), out);
  t.Play(out);
  EXPECT_EQ(t.cells[0][0].text, "A");
  EXPECT_EQ(Difference(t, s, ColourMode::Ansi16, 0), "");
  EXPECT_EQ(t.unknown, "");
}

TEST(TerminalAlternateScreen, TheTextConsoleHasNone) {
  struct Case {
    const char* term;
    bool has;
  } cases[] = {{"linux", false}, {"linux-16color", false}, {"vt100", false}, {"vt220", false},
               {"xterm-256color", true}, {"tmux-256color", true}, {"screen", true}, {"rxvt-unicode", true}};
  // Console and VT terminal names report no alternate screen; xterm, tmux, screen and rxvt names
  // do.
  for (const Case& c : cases) EXPECT_EQ(HasAlternateScreen(c.term), c.has) << c.term;
}

TEST(TerminalPainter, EveryCellByteIsOneNarrowCharacter) {
  // 0x80 gives a three-byte sequence and 0xE3 a two-byte one; 0xAD becomes '-'. Control bytes and
  // 0x81 show as a space.
  EXPECT_EQ(CellText(0x80), "\xe2\x82\xac");
  EXPECT_EQ(CellText(0xE3), "\xc3\xa3");
  EXPECT_EQ(CellText(0xAD), "-");
  EXPECT_EQ(CellText(0x00), " ");
  EXPECT_EQ(CellText(0x1B), " ");
  EXPECT_EQ(CellText(0x81), " ");
  // Every byte's text converts back to exactly one byte, so each cell takes one column.
  for (int b = 0; b < 256; ++b) EXPECT_EQ(Utf8ToCp1252Length(CellText(static_cast<std::uint8_t>(b))), 1u) << b;
}

TEST(TerminalColourMode, FollowsTheEnvironment) {
  struct Case {
    const char* term;
    const char* colorterm;
    ColourMode mode;
  } cases[] = {
      {"xterm-256color", "truecolor", ColourMode::TrueColour},
      {"tmux-256color", "24bit", ColourMode::TrueColour},
      {"xterm-direct", "", ColourMode::TrueColour},
      {"xterm-256color", "", ColourMode::Ansi16},
      {"linux", "", ColourMode::Ansi16},
      {"screen", "yes", ColourMode::Ansi16},
  };
  // True colour comes from COLORTERM "truecolor" or "24bit", or from a direct-colour TERM. A
  // 256-colour TERM alone, or any other COLORTERM value, stays at 16 colours.
  for (const Case& c : cases) EXPECT_EQ(ChooseColourMode(c.term, c.colorterm), c.mode) << c.term << " " << c.colorterm;
}

}  // namespace
}  // namespace falare::platform::terminal
