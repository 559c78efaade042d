// The talking console: an 80 x 25 text screen held in two byte arrays (characters and colour
// attributes), a cursor, the current attribute, and the standard text channels bound to it.
// Coordinates at this interface are 1-based. The screen is shown by a platform device
// (window, terminal or headless); this module owns every rule about what the cells hold.
#pragma once
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/console_device.h"

namespace falare {

inline constexpr int ScreenColumns = 80;
inline constexpr int ScreenRows = 25;

struct TextWindowRect {
  int left = 0, top = 0, right = 79, bottom = 24;
};
extern TextWindowRect TextWindow;

// Bits 0-3 letter colour, bits 4-7 background; every written or cleared cell takes it.
extern std::uint8_t TextAttribute;
// Colour number -> palette index; identity unless configured.
extern std::uint8_t ColourMap[16];

// The wave output's completion routine, called for every finished block while enabled.
using WaveDoneProc = void (*)(std::uint64_t wparam, std::int64_t lparam);
extern WaveDoneProc WaveDoneHandler;
extern bool WaveDoneHandlerEnabled;

// Chooses the device the console shows itself on; must precede the first output.
void SetConsoleDevice(std::unique_ptr<platform::ConsoleDevice> device);
platform::ConsoleDevice* CurrentConsoleDevice();
bool ConsoleIsOpen();

void OpenConsole();
// Discards pending keys, closes the device and ends the program with the current exit code.
[[noreturn]] void CloseConsole();
void ConsoleWrite(const char* bytes, std::uint16_t count);
inline void ConsoleWrite(std::string_view s) {
  while (s.size() > 0xFFFF) {
    ConsoleWrite(s.data(), 0xFFFF);
    s.remove_prefix(0xFFFF);
  }
  ConsoleWrite(s.data(), static_cast<std::uint16_t>(s.size()));
}
void MoveCursor(int column, int row);
int CursorColumn();
int CursorRow();
void ClearScreen();
void ClearToLineEnd();
void SetTextColour(std::uint8_t colour);
void SetBackgroundColour(std::uint8_t colour);
std::uint8_t ScreenCharAt(int column, int row);
std::uint8_t ScreenAttributeAt(int column, int row);
void CopyToClipboard(const char* text);
void PasteFromClipboard(char* buffer, int size);

// Posts a message to the console window's queue (any thread); it wakes a waiting GetKey.
void PostToConsole(std::uint32_t id, std::uint64_t wparam = 0, std::int64_t lparam = 0);

// Binds std::cout and std::cin to the console: each output statement lands on the screen
// (flushed at its end), and line input reads with ReadConsoleLine.
void BindStandardText();

// The exit code CloseConsole ends with.
void SetConsoleExitCode(int code);

// Back to the state of a fresh program, without a device (tests).
void ResetConsoleForTests();
// Called by the keyboard module to show what changed before it waits.
void PresentConsole();
// Caret while GetKey waits.
void ShowWaitCaret(bool shown);

}  // namespace falare
