// What the talking console needs of a screen and a keyboard. The console model (console/)
// owns the cells, the cursor, the key queue and every rule; a device only paints cells and
// turns the user's key presses into messages on the console's queue:
//   MsgKeyDown / MsgKeyUp  wparam = virtual key (VK_* numbering below), lparam = Modifier bits
//   MsgChar                wparam = Windows-1252 byte the key types (as WM_CHAR would give it:
//                          Enter 13, Backspace 8, Tab 9, Esc 27, Ctrl+letter its control code,
//                          Ctrl+Enter 13 with ModCtrl, Ctrl+Backspace 8 with ModCtrl)
//   MsgClose               the user closed the window
//   MsgFocus               wparam 1 gained / 0 lost
// Alt+letter gives a key-down with ModAlt and no character; devices never send characters
// for keys held with Alt unless Ctrl is held too (as AltGr).
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/message_queue.h"

namespace falare::platform {

// Virtual keys (the numbers the keyboard tables use).
enum VirtualKey : std::uint32_t {
  VK_CANCEL = 3, VK_BACK = 8, VK_TAB = 9, VK_RETURN = 13, VK_SHIFT = 16, VK_CONTROL = 17,
  VK_MENU = 18, VK_PAUSE = 19, VK_ESCAPE = 27, VK_SPACE = 32, VK_PRIOR = 33, VK_NEXT = 34,
  VK_END = 35, VK_HOME = 36, VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39, VK_DOWN = 40,
  VK_INSERT = 45, VK_DELETE = 46, VK_0 = 48, VK_9 = 57, VK_A = 65, VK_Z = 90,
  VK_F1 = 112, VK_F4 = 115, VK_F10 = 121, VK_F11 = 122, VK_F12 = 123,
};

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;

// The cells a device paints: characters (Windows-1252) and attributes, row-major 80 x 25,
// and the colour map applied before the palette.
struct ScreenCells {
  const std::uint8_t* chars = nullptr;
  const std::uint8_t* attrs = nullptr;
  const std::uint8_t* colourMap = nullptr;  // 16 entries; above 15 shows black
};

struct Rgb {
  std::uint8_t r, g, b;
};
// The console's sixteen colours.
inline constexpr std::array<Rgb, 16> kPalette = {{{0, 0, 0},       {0, 0, 255},     {0, 255, 0},
                                                  {0, 255, 255},   {255, 0, 0},     {142, 0, 142},
                                                  {68, 34, 34},    {192, 192, 192}, {128, 128, 128},
                                                  {128, 128, 255}, {128, 255, 128}, {128, 255, 255},
                                                  {255, 128, 128}, {255, 128, 255}, {255, 255, 0},
                                                  {255, 255, 255}}};
inline Rgb PaletteColour(const std::uint8_t* colourMap, int colour) {
  std::uint8_t idx = colourMap ? colourMap[colour & 15] : static_cast<std::uint8_t>(colour & 15);
  return idx > 15 ? Rgb{0, 0, 0} : kPalette[idx];
}

struct ConsoleOptions {
  std::string title;             // Windows-1252
  std::string fontFace = "Lucida Console";
  int fontWidth = 0;             // pixels; 0 lets the device choose
  int fontHeight = 0;
  bool maximize = true;          // the corner placement
  int magnifier = 2;             // right-button magnification factor
  bool slowScroll = false;       // scrolling may move pixels
};

class ConsoleDevice {
 public:
  virtual ~ConsoleDevice() = default;
  // Shows the screen. False with a message in `error` when it cannot.
  virtual bool Open(const ConsoleOptions& options, const ScreenCells& cells, std::string& error) = 0;
  // Restores whatever the device took (terminal modes); safe to call twice.
  virtual void Close() = 0;
  // Turns pending native input into messages on the queue; never blocks.
  virtual void Poll(MessageQueue& queue) = 0;
  // Blocks until native input or a posted message arrives, or timeoutMs passes (negative: no
  // limit). keyWanted tells that the program is waiting for a key (a script feeds its next key).
  virtual void Wait(MessageQueue& queue, int timeoutMs, bool keyWanted) = 0;
  // Cells of row `row`, columns [x1, x2), changed; `scrolled` says every row moved up one.
  virtual void CellsChanged(int row, int x1, int x2) = 0;
  virtual void Scrolled() = 0;
  virtual void AllChanged() = 0;
  // Makes the changes visible (called after each output and before every wait).
  virtual void Present() = 0;
  // Caret (an underline) at the 0-based cell, or hidden.
  virtual void SetCaret(bool shown, int column, int row) = 0;
  virtual void SetTitle(std::string_view cp1252) = 0;
  virtual void Beep() = 0;
  // Clipboard text in Windows-1252; nullopt when the clipboard cannot be opened,
  // an empty string when it holds no text.
  virtual std::optional<std::string> GetClipboard() = 0;
  virtual bool SetClipboard(std::string_view cp1252) = 0;
  virtual bool HasFocus() const = 0;
  // Whether key releases are seen (Braille chords need them).
  virtual bool SeesKeyReleases() const = 0;
  // Called at process end: the device may write out what it holds (a screen dump).
  virtual void AtExit() {}
  // A line for the user outside the screen's cells (where the device has room for one); the
  // console speaks it too.
  virtual void ShowNotice(std::string_view cp1252) {}
  // A notice the device itself has for the user (the terminal shows only part of the screen),
  // once; empty when there is none. The console speaks it.
  virtual std::string TakeNotice() { return {}; }
  // The screen's work area in pixels, for sizing the font; false when the device has none.
  virtual bool WorkArea(int& width, int& height) { return false; }
};

// Devices by name: "window", "terminal", "headless". The headless device takes the key script
// and screen-dump paths from HeadlessOptions. nullptr when the name is unknown.
struct HeadlessOptions {
  std::string keysFile;
  std::string screenDumpFile;
};
std::unique_ptr<ConsoleDevice> MakeWindowConsole();
std::unique_ptr<ConsoleDevice> MakeTerminalConsole();
std::unique_ptr<ConsoleDevice> MakeHeadlessConsole(const HeadlessOptions& options);
// Whether a graphical display is reachable (DISPLAY or WAYLAND_DISPLAY set and answering).
bool DisplayAvailable();

}  // namespace falare::platform
