// Terminal output: the cells become UTF-8 text with colour sequences; only what differs from
// what the terminal already shows is written.
#include <array>
#include <cstring>

#include "platform/linux/terminal_console.h"
#include "platform/text.h"

namespace falare::platform::terminal {
namespace {

bool ContainsNoCase(std::string_view hay, std::string_view needle) {
  if (needle.size() > hay.size()) return false;
  for (std::size_t i = 0; i + needle.size() <= hay.size(); ++i) {
    bool same = true;
    for (std::size_t k = 0; k < needle.size() && same; ++k) {
      char a = hay[i + k], b = needle[k];
      if (a >= 'A' && a <= 'Z') a = static_cast<char>(a + 32);
      same = a == b;
    }
    if (same) return true;
  }
  return false;
}

void AppendNumber(std::string& out, int n) {
  char buf[12];
  int len = 0;
  if (n == 0) buf[len++] = '0';
  while (n > 0) {
    buf[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  }
  while (len > 0) out.push_back(buf[--len]);
}

// Palette index a colour number shows (a map entry above 15 shows black, palette 0).
std::uint8_t PaletteIndex(const std::uint8_t* colourMap, int colour) {
  std::uint8_t idx = colourMap ? colourMap[colour & 15] : static_cast<std::uint8_t>(colour & 15);
  return idx > 15 ? 0 : idx;
}

}  // namespace

ColourMode ChooseColourMode(std::string_view term, std::string_view colorterm) {
  if (ContainsNoCase(colorterm, "truecolor") || ContainsNoCase(colorterm, "24bit")) return ColourMode::TrueColour;
  if (ContainsNoCase(term, "direct") || ContainsNoCase(term, "truecolor")) return ColourMode::TrueColour;
  return ColourMode::Ansi16;
}

bool HasAlternateScreen(std::string_view term) {
  return !(term.substr(0, 5) == "linux" || term.substr(0, 4) == "vt10" || term.substr(0, 4) == "vt22" ||
           term.substr(0, 4) == "vt52" || term.substr(0, 4) == "con8" || term == "ansi");
}

int AnsiColourOf(int index) {
  // Text-mode colour numbers run blue-green-red, ANSI's red-green-blue.
  static constexpr int kAnsi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  return kAnsi[index & 15];
}

std::string_view CellText(std::uint8_t c) {
  static const std::array<std::string, 256> table = [] {
    std::array<std::string, 256> t;
    for (int b = 0; b < 256; ++b) {
      char byte = static_cast<char>(b);
      if (b < 0x20 || b == 0x7F || (b >= 0x80 && b < 0xA0 && kCp1252High[b - 0x80] == 0))
        t[b] = " ";  // control bytes and unassigned codes have no glyph
      else if (b == 0xAD)
        t[b] = "-";  // the soft hyphen is invisible on terminals and would shift the row
      else
        t[b] = Cp1252ToUtf8(std::string_view(&byte, 1));
    }
    return t;
  }();
  return table[c];
}

void TerminalPainter::Invalidate() {
  for (Shown& s : shown_) s.valid = false;
  clear_ = true;
  scrolls_ = 0;
  curX_ = curY_ = -1;
  curFg_ = curBg_ = -1;
  caretShown_ = -1;
}

void TerminalPainter::NoteScrolled() {
  if (!clear_) ++scrolls_;
}

void TerminalPainter::SetVisibleRows(int rows) {
  rows = rows < 1 ? 1 : rows > kRows ? kRows : rows;
  if (rows == visible_) return;
  visible_ = rows;
  Invalidate();
}

void TerminalPainter::SetCaret(bool shown, int column, int row) {
  caretWanted_ = shown;
  caretX_ = column < 0 ? 0 : column >= kColumns ? kColumns - 1 : column;
  caretY_ = row < 0 ? 0 : row >= kRows ? kRows - 1 : row;
}

void TerminalPainter::MoveTo(int column, int row, std::string& out) {
  if (curX_ == column && curY_ == row) return;
  out += "\x1b[";
  AppendNumber(out, row + 1);
  out += ';';
  AppendNumber(out, column + 1);
  out += 'H';
  curX_ = column;
  curY_ = row;
}

void TerminalPainter::SetColours(int fg, int bg, std::string& out) {
  if (fg == curFg_ && bg == curBg_) return;
  out += "\x1b[";
  bool first = true;
  auto add = [&](int colour, bool background) {
    if (!first) out += ';';
    first = false;
    if (mode_ == ColourMode::TrueColour) {
      const Rgb& c = kPalette[colour];
      out += background ? "48;2;" : "38;2;";
      AppendNumber(out, c.r);
      out += ';';
      AppendNumber(out, c.g);
      out += ';';
      AppendNumber(out, c.b);
    } else {
      int a = AnsiColourOf(colour);
      AppendNumber(out, (background ? 40 : 30) + (a < 8 ? a : 60 + a - 8));
    }
  };
  if (fg != curFg_) add(fg, false);
  if (bg != curBg_) add(bg, true);
  out += 'm';
  curFg_ = fg;
  curBg_ = bg;
}

void TerminalPainter::Paint(const ScreenCells& cells, std::string& out) {
  // The window of rows follows the caret's row with as little movement as it needs.
  int top = top_;
  if (caretY_ < top) top = caretY_;
  if (caretY_ >= top + visible_) top = caretY_ - visible_ + 1;
  if (top > kRows - visible_) top = kRows - visible_;
  if (top < 0) top = 0;
  if (top != top_) {
    top_ = top;
    for (Shown& s : shown_) s.valid = false;
    scrolls_ = 0;
  }
  if (clear_) {
    out += "\x1b[0m\x1b[H\x1b[2J";
    curX_ = curY_ = 0;
    curFg_ = curBg_ = -1;
    clear_ = false;
    scrolls_ = 0;
  } else if (scrolls_ > 0) {
    if (scrolls_ >= visible_) {
      for (Shown& s : shown_) s.valid = false;
    } else {
      // Scroll the terminal's rows as the cells moved: line feeds at the bottom of a scrolling
      // region, which every terminal (the Linux text console too) understands. The rows that
      // come in are repainted below.
      if (caretShown_ != 0) {
        out += "\x1b[?25l";
        caretShown_ = 0;
      }
      out += "\x1b[1;";
      AppendNumber(out, visible_);
      out += "r\x1b[";
      AppendNumber(out, visible_);
      out += ";1H";
      out.append(static_cast<std::size_t>(scrolls_), '\n');
      std::memmove(shown_, shown_ + scrolls_ * kColumns, sizeof(Shown) * (visible_ - scrolls_) * kColumns);
      for (int i = (visible_ - scrolls_) * kColumns; i < kRows * kColumns; ++i) shown_[i].valid = false;
      curX_ = curY_ = -1;
    }
    scrolls_ = 0;
  }
  if (cells.chars && cells.attrs) {
    for (int line = 0; line < visible_; ++line) {
      const int row = top_ + line;
      for (int col = 0; col < kColumns; ++col) {
        int i = row * kColumns + col;
        std::uint8_t ch = cells.chars[i], attr = cells.attrs[i];
        std::uint8_t fg = PaletteIndex(cells.colourMap, attr & 15);
        std::uint8_t bg = PaletteIndex(cells.colourMap, attr >> 4);
        Shown& s = shown_[line * kColumns + col];
        if (s.valid && s.ch == ch && s.fg == fg && s.bg == bg) continue;
        if (caretShown_ != 0) {  // keep the cursor from wandering over the screen while painting
          out += "\x1b[?25l";
          caretShown_ = 0;
        }
        MoveTo(col, line, out);
        SetColours(fg, bg, out);
        out += CellText(ch);
        s = {ch, fg, bg, true};
        // Without automatic wrapping the cursor stays on the last column.
        curX_ = col + 1 < kColumns ? col + 1 : -1;
      }
    }
  }
  if (caretWanted_) {
    const int line = caretY_ - top_;
    if (caretShown_ != 1 || curX_ != caretX_ || curY_ != line) {
      MoveTo(caretX_, line, out);
      if (caretShown_ != 1) out += "\x1b[?25h";
      caretShown_ = 1;
    }
  } else if (caretShown_ != 0) {
    out += "\x1b[?25l";
    caretShown_ = 0;
  }
}

}  // namespace falare::platform::terminal
