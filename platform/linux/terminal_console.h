// The terminal console's pure parts, kept apart from the terminal itself so they can be tested:
// the decoder that turns the bytes a terminal sends into console key messages, and the painter
// that turns the 80 x 25 cells into the escape sequences that bring the terminal up to date.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console_device.h"
#include "platform/message_queue.h"

namespace falare::platform::terminal {

// ---- Input ----

// What the decoder must know of the terminal to read ambiguous bytes.
struct DecoderSettings {
  // The terminal's erase character (termios VERASE): that byte is Backspace and the other of
  // ^H and DEL is Ctrl+Backspace. 0 when unknown: both are Backspace.
  unsigned char erase = 0;
  // The cursor keys' mode the program set. In normal mode (the program's own) the arrows come
  // as ESC [ A..D, so ESC O A..D is PuTTY's Ctrl+arrow; in application mode it is a plain arrow.
  bool applicationCursor = false;
};

// How long a lone Esc waits for the rest of an escape sequence, from the setting's text
// (milliseconds; FALARE_ESC_DELAY): the default when it is absent or not a number, else clamped
// to 1..5000. Long enough for an arrow key split over a slow ssh link.
constexpr int kDefaultEscTimeoutMs = 150;
int EscTimeoutMs(const char* setting);

struct KeyDecodeResult {
  std::vector<Message> messages;
  // Bytes taken from the input; the rest is the start of a sequence still arriving.
  std::size_t consumed = 0;
};

// Decodes terminal input (UTF-8 text, control bytes, xterm/tmux/rxvt/Linux-console escape
// sequences) into MsgChar, MsgKeyDown and MsgFocus messages. Without `flush` an incomplete
// sequence at the end is left unconsumed so the caller can wait for its remaining bytes; with
// `flush` (no further byte came in time) it is decided as it stands: a lone Esc is the Esc key.
KeyDecodeResult DecodeTerminalInput(std::string_view bytes, bool flush, const DecoderSettings& settings = {});

// ---- Output ----

enum class ColourMode { TrueColour, Ansi16 };

// Whether the terminal TERM names keeps a second (alternate) screen to give back the user's
// own on exit. The Linux text console and the old DEC terminals have none.
bool HasAlternateScreen(std::string_view term);

// Truecolour when COLORTERM says so (or TERM names a direct-colour terminal), else the sixteen
// ANSI colours.
ColourMode ChooseColourMode(std::string_view term, std::string_view colorterm);

// The ANSI colour (0..15) that shows palette colour `index` (0..15) without truecolour: the
// same classic text-mode colour (blue stays blue, brown is ANSI's dark yellow), so the sixteen
// colours stay sixteen distinct ones.
int AnsiColourOf(int index);

// What a cell byte looks like on a UTF-8 terminal: always exactly one narrow character.
std::string_view CellText(std::uint8_t c);

// Keeps what the terminal shows and writes only what differs from the cells.
class TerminalPainter {
 public:
  explicit TerminalPainter(ColourMode mode) : mode_(mode) { Invalidate(); }
  // The terminal's contents are unknown: the next Paint clears and repaints everything.
  void Invalidate();
  // The cells moved up one row since the last Paint: the terminal is scrolled likewise.
  void NoteScrolled();
  // Rows the terminal has for the screen (1..25). Fewer than 25 show a window of the rows
  // that keeps the caret's row in view (the caret's row even while it is hidden).
  void SetVisibleRows(int rows);
  int VisibleRows() const { return visible_; }
  // The screen row shown on the terminal's first row.
  int TopRow() const { return top_; }
  // Something else moved the terminal's cursor and changed its colours.
  void ForgetCursor() {
    curX_ = curY_ = -1;
    curFg_ = curBg_ = -1;
    caretShown_ = -1;
  }
  // Caret (the terminal's cursor, an underline) at the 0-based cell, or hidden.
  void SetCaret(bool shown, int column, int row);
  // Appends the bytes that bring the terminal up to `cells` and the caret; nothing when the
  // terminal already shows them.
  void Paint(const ScreenCells& cells, std::string& out);

 private:
  struct Shown {
    std::uint8_t ch = 0, fg = 0, bg = 0;
    bool valid = false;
  };
  void MoveTo(int column, int row, std::string& out);
  void SetColours(int fg, int bg, std::string& out);

  ColourMode mode_;
  Shown shown_[kColumns * kRows];
  bool clear_ = true;
  int scrolls_ = 0;
  int visible_ = kRows;
  int top_ = 0;
  int curX_ = -1, curY_ = -1;     // the terminal's cursor, -1 when unknown
  int curFg_ = -1, curBg_ = -1;   // the colours set on the terminal, -1 when unknown
  bool caretWanted_ = false;
  int caretX_ = 0, caretY_ = 0;
  int caretShown_ = -1;           // 1 shown, 0 hidden, -1 unknown
};

}  // namespace falare::platform::terminal
