/*
 * Keeps one process-wide console state: the 80 x 25 character and attribute arrays and a 0-based
 * cursor. It turns written bytes into cell changes and reports them to the platform device as
 * changed row runs, followed by Present. The console opens lazily: writing, clearing and colour
 * calls open it first. Opening loads the configured colours, attribute and font, then opens the
 * device on the shared arrays. CloseConsole and the exit procedure both mark it ended, so it never
 * reopens, and both close the wave devices before the console device. Standard output and input
 * can be rebound onto it through two stream buffers.
 */
#include "console/console.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <streambuf>

#include "console/console_config.h"
#include "console/keyboard.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/wave_device.h"

namespace falare {

TextWindowRect TextWindow;
// White letters on black (0x0F) until a configuration or colour call changes it.
std::uint8_t TextAttribute = 0x0F;
std::uint8_t ColourMap[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
WaveDoneProc WaveDoneHandler = nullptr;
bool WaveDoneHandlerEnabled = false;

namespace {

// The console's state: the screen arrays, cursor and the flags the window procedure keeps.
struct ConsoleState {
  std::unique_ptr<platform::ConsoleDevice> device;
  bool open = false;
  bool ended = false;  // closed for good: nothing opens the console again
  bool fixedColours = false;
  // Zero until OpenConsole fills them with blanks in the current attribute.
  std::uint8_t chars[ScreenColumns * ScreenRows];
  std::uint8_t attrs[ScreenColumns * ScreenRows];
  int column = 0;  // 0..80; 80 means the row is full
  int row = 0;     // 0..24
  int exitCode = 0;
  std::string title;
};

// Built on its first call and shared by every function here.
ConsoleState& S() {
  static ConsoleState s;
  return s;
}

// Blanks count cells starting at a flat index, each taking the attribute current at that moment.
void FillCells(int from, int count) {
  std::memset(S().chars + from, ' ', count);
  std::memset(S().attrs + from, TextAttribute, count);
}

// Reports columns x1 up to x2 of one row as changed; an empty range or a missing device reports
// nothing.
void DrawRun(int row, int x1, int x2) {
  if (x2 > x1 && S().device) S().device->CellsChanged(row, x1, x2);
}

// Moves down one row, scrolling when the bottom is passed.
void NewLine(int& left, int& right) {
  auto& s = S();
  // Draws the current row's changed run before the cursor leaves that row; the run then restarts
  // at column 0.
  DrawRun(s.row, left, right);
  left = right = 0;
  if (++s.row < ScreenRows) return;
  s.row = ScreenRows - 1;
  // Scrolls by shifting rows 1..24 up one row in both arrays, then blanks the freed bottom row.
  std::memmove(s.chars, s.chars + ScreenColumns, ScreenColumns * (ScreenRows - 1));
  std::memmove(s.attrs, s.attrs + ScreenColumns, ScreenColumns * (ScreenRows - 1));
  FillCells(ScreenColumns * (ScreenRows - 1), ScreenColumns);
  if (s.device) s.device->Scrolled();
}

std::string WindowTitle() {
  std::string t = Utf8ToCp1252(platform::ProgramPath());
  if (t.size() > 79) t.resize(79);
  return t;
}

// Standard output: each output statement's text is written and shown when it is flushed.
class ConsoleOutBuf : public std::streambuf {
 protected:
  // No put area is ever set, so every character arrives here; the 128-byte buffer goes to
  // ConsoleWrite when it fills.
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) {
      buffer_[used_++] = static_cast<char>(c);
      if (used_ == sizeof buffer_) Flush();
    }
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    for (std::streamsize i = 0; i < n; ++i) overflow(static_cast<unsigned char>(s[i]));
    return n;
  }
  int sync() override {
    Flush();
    return 0;
  }

 private:
  void Flush() {
    if (used_ > 0) {
      ConsoleWrite(buffer_, static_cast<std::uint16_t>(used_));
      used_ = 0;
    }
    KeyWaiting();  // lets pending messages through, as after every output statement
  }
  char buffer_[128];
  std::size_t used_ = 0;
};

// Standard input: a line read with ReadConsoleLine, its CR LF turned into the stream's "\n".
class ConsoleInBuf : public std::streambuf {
 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    // The count includes the line's closing CR LF: the CR becomes '\n' and the LF is dropped, so
    // "ab\r\n" (4 bytes) becomes "ab\n" (3). A count of 0 reports end of file.
    std::uint16_t n = ReadConsoleLine(buffer_, sizeof buffer_);
    if (n >= 2) {
      buffer_[n - 2] = '\n';
      n -= 1;
    }
    setg(buffer_, buffer_, buffer_ + n);
    return n ? traits_type::to_int_type(*gptr()) : traits_type::eof();
  }

 private:
  char buffer_[128];
};

// Runs when the program ends any other way than CloseConsole (Ctrl+Break, a quit message, an
// early exit): the window shows it is finished and the device gives back what it took.
void ExitProcedure() {
  auto& s = S();
  // Does nothing after CloseConsole, which clears open first.
  if (!s.open || !s.device) return;
  s.open = false;
  s.ended = true;
  platform::CloseAllWaveDevices();  // sound threads end before the console goes
  s.device->SetTitle("Programa terminado");
  s.device->Present();
  s.device->AtExit();
  s.device->Close();
}

}  // namespace

void SetConsoleDevice(std::unique_ptr<platform::ConsoleDevice> device) { S().device = std::move(device); }
platform::ConsoleDevice* CurrentConsoleDevice() { return S().device.get(); }
bool ConsoleIsOpen() { return S().open; }
void SetConsoleExitCode(int code) { S().exitCode = code; }

void PostToConsole(std::uint32_t id, std::uint64_t wparam, std::int64_t lparam) {
  platform::ConsoleQueue().Post({id, wparam, lparam});
}

void OpenConsole() {
  auto& s = S();
  // An ended console stays closed, so writers that check open afterwards drop their output.
  if (s.open || s.ended) return;
  if (!s.device) s.device = platform::MakeHeadlessConsole({});
  int workWidth = 1024, workHeight = 738;
  s.device->WorkArea(workWidth, workHeight);
  ConsoleConfig cfg = LoadConsoleConfig(workWidth, workHeight);
  std::memcpy(ColourMap, cfg.colourMap, sizeof ColourMap);
  s.fixedColours = cfg.fixedColours;
  TextAttribute = cfg.textAttribute;
  s.open = true;
  FillCells(0, ScreenColumns * ScreenRows);
  TextWindow = {};
  s.column = s.row = 0;
  if (s.title.empty()) s.title = WindowTitle();
  // The static guard installs the exit procedure once per process, even when ResetConsoleForTests
  // lets the console open again.
  static bool exitProcedureInstalled = false;
  if (!exitProcedureInstalled) {
    exitProcedureInstalled = true;
    std::atexit(ExitProcedure);
  }
  platform::ConsoleOptions opt;
  opt.title = s.title;
  opt.fontFace = cfg.fontFace;
  opt.fontWidth = cfg.fontWidth;
  opt.fontHeight = cfg.fontHeight;
  opt.maximize = cfg.maximize;
  opt.magnifier = cfg.magnifier;
  opt.slowScroll = cfg.slowScroll;
  std::string error;
  if (!s.device->Open(opt, {s.chars, s.attrs, ColourMap}, error)) {
    std::string msg = "mixerfal: " + error + "\n";
    std::fwrite(msg.data(), 1, msg.size(), stderr);
    // _Exit runs no atexit handlers, so the exit procedure is never reached for a device that
    // failed to open.
    std::_Exit(1);
  }
  s.device->AllChanged();
  s.device->Present();
  SetBrailleMode(cfg.brailleMode);
}

void CloseConsole() {
  auto& s = S();
  // Flushing first sends any buffered standard output to the screen while the console is still
  // open.
  std::cout.flush();
  if (s.open) {
    while (KeyWaiting()) GetKey();
    s.open = false;
    s.ended = true;
    platform::CloseAllWaveDevices();  // sound threads end before the console goes
    s.device->Present();
    s.device->AtExit();
    s.device->Close();
  }
  // Any installed exit procedure then finds open false and returns at once.
  std::exit(s.exitCode);
}

void ConsoleWrite(const char* bytes, std::uint16_t count) {
  OpenConsole();
  auto& s = S();
  if (!s.open) return;  // after the end, output has nowhere to go
  // left..right is the changed run on the current row; it starts empty at the cursor.
  int left = s.column, right = s.column;
  for (std::uint16_t i = 0; i < count; ++i) {
    auto b = static_cast<std::uint8_t>(bytes[i]);
    switch (b) {
      case 7:
        s.device->Beep();
        break;
      case 8:
        // Backspace blanks the cell before the cursor and widens the run leftward; at column 0 it
        // does nothing.
        if (s.column > 0) {
          --s.column;
          s.chars[s.row * ScreenColumns + s.column] = ' ';
          s.attrs[s.row * ScreenColumns + s.column] = TextAttribute;
          left = std::min(left, s.column);
        }
        break;
      case 10:
        NewLine(left, right);
        s.column = 0;
        break;
      case 13:
        s.column = 0;
        // CR moves to column 0 without clearing anything; left drops to 0 so the redraw spans from
        // the start of the row.
        left = 0;
        break;
      default:
        if (b < 32) break;  // other control bytes leave no trace
        // Wrapping is deferred: column 80 marks a full row, and the next printable byte starts a
        // new line first. Writing "abc" at column 78 fills columns 78 and 79, then NewLine draws
        // that run and "c" lands at column 0 of the next row.
        if (s.column == ScreenColumns) {
          s.column = 0;
          NewLine(left, right);
        }
        s.chars[s.row * ScreenColumns + s.column] = b;
        s.attrs[s.row * ScreenColumns + s.column] = TextAttribute;
        ++s.column;
        right = std::max(right, s.column);
    }
  }
  DrawRun(s.row, left, right);
  s.device->Present();
}

void MoveCursor(int column, int row) {
  // Takes 1-based values, stores them 0-based and clamps them: MoveCursor(0, 30) gives column 0,
  // row 24, so this path never reaches the full-row column 80.
  S().column = std::clamp(column - 1, 0, ScreenColumns - 1);
  S().row = std::clamp(row - 1, 0, ScreenRows - 1);
}

int CursorColumn() { return S().column + 1; }
int CursorRow() { return S().row + 1; }

void ClearScreen() {
  OpenConsole();
  if (!S().open) return;
  FillCells(0, ScreenColumns * ScreenRows);
  S().column = S().row = 0;
  S().device->AllChanged();
  S().device->Present();
}

void ClearToLineEnd() {
  OpenConsole();
  auto& s = S();
  // At column 80 the row is full and there is nothing to clear.
  if (!s.open || s.column >= ScreenColumns) return;
  FillCells(s.row * ScreenColumns + s.column, ScreenColumns - s.column);
  DrawRun(s.row, s.column, ScreenColumns);
  s.device->Present();
}

void SetTextColour(std::uint8_t colour) {
  OpenConsole();
  // Replaces only the low nibble: 0x1F with colour 4 becomes 0x14. With fixed colours the call
  // changes nothing.
  if (!S().fixedColours) TextAttribute = static_cast<std::uint8_t>((TextAttribute & 0xF0) | (colour & 15));
}

void SetBackgroundColour(std::uint8_t colour) {
  OpenConsole();
  // Replaces only the high nibble: 0x1F with colour 2 becomes 0x2F.
  if (!S().fixedColours) TextAttribute = static_cast<std::uint8_t>((TextAttribute & 0x0F) | ((colour & 15) << 4));
}

std::uint8_t ScreenCharAt(int column, int row) { return S().chars[(row - 1) * ScreenColumns + column - 1]; }
std::uint8_t ScreenAttributeAt(int column, int row) { return S().attrs[(row - 1) * ScreenColumns + column - 1]; }

void CopyToClipboard(const char* text) {
  if (S().device) S().device->SetClipboard(text);
}

void PasteFromClipboard(char* buffer, int size) {
  if (size <= 0 || !S().device) return;
  auto clip = S().device->GetClipboard();
  if (!clip) return;
  // Copies at most size - 1 bytes plus a terminator: size 5 with the clipboard holding "abcdefg"
  // gives "abcd".
  std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(size), clip->size() + 1);
  std::memcpy(buffer, clip->data(), n - 1);
  buffer[n - 1] = '\0';
}

void BindStandardText() {
  static ConsoleOutBuf out;
  static ConsoleInBuf in;
  std::cout.rdbuf(&out);
  // unitbuf flushes after each output statement, so each statement reaches ConsoleWrite and
  // KeyWaiting.
  std::cout << std::unitbuf;
  std::cin.rdbuf(&in);
}

void PresentConsole() {
  if (S().open) S().device->Present();
}

void ShowWaitCaret(bool shown) {
  auto& s = S();
  if (!s.open) return;
  // A cursor at the full-row column 80 is shown at column 79; the caret appears only while the
  // device has focus.
  s.device->SetCaret(shown && s.device->HasFocus(), std::min(s.column, ScreenColumns - 1), s.row);
}

void ResetConsoleForTests() {
  auto& s = S();
  // Closes an open device without calling AtExit or closing the wave devices.
  if (s.device && s.open) s.device->Close();
  s.device.reset();
  s.open = false;
  s.ended = false;
  s.fixedColours = false;
  s.column = s.row = 0;
  s.exitCode = 0;
  TextAttribute = 0x0F;
  for (int i = 0; i < 16; ++i) ColourMap[i] = static_cast<std::uint8_t>(i);
  WaveDoneHandler = nullptr;
  WaveDoneHandlerEnabled = false;
  platform::ConsoleQueue().Clear();
  ResetKeyboardForTests();
}

}  // namespace falare
