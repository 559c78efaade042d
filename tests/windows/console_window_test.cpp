// The console window and the sound card on Windows (run under Wine on a display): the window
// class and title, cells painted in their colours, the caret, the clipboard, the magnifier,
// key messages reaching the key queue, and waveOut's block notices.
// The WineDriven tests are driven from outside by tests/windows/console_wine.sh (real key
// presses, closing the window, a recording of the sound); they run only when
// FALARE_WINE_CONSOLE names them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "console/keyboard.h"
#include "platform/console_device.h"
#include "platform/loop_sound.h"
#include "platform/message_queue.h"
#include "platform/wave_device.h"
#include "speech/engines/wave_output.h"

// After the console's headers, which name the virtual keys that <windows.h> defines as macros.
#include <windows.h>
#include <mmsystem.h>

namespace falare {
namespace {

using platform::ConsoleQueue;
using platform::Message;

// Ends the test program when a wait never ends (a lost wake-up or notice would hang forever).
class Watchdog {
 public:
  explicit Watchdog(int seconds, const char* what) : what_(what) {
    thread_ = std::thread([this, seconds] {
      std::unique_lock lock(mutex_);
      if (!cond_.wait_for(lock, std::chrono::seconds(seconds), [this] { return done_; })) {
        std::fprintf(stderr, "FAIL: %s never ended\n", what_);
        std::fflush(stderr);
        std::_Exit(3);
      }
    });
  }
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    cond_.notify_all();
    thread_.join();
  }

 private:
  const char* what_;
  std::mutex mutex_;
  std::condition_variable cond_;
  bool done_ = false;
  std::thread thread_;
};

HWND ConsoleHwnd() { return FindWindowA("FalWinCrt", nullptr); }

struct Rgb8 {
  int r, g, b;
  bool operator==(const Rgb8&) const = default;
};
void PrintTo(const Rgb8& c, std::ostream* os) { *os << "(" << c.r << "," << c.g << "," << c.b << ")"; }

Rgb8 PixelAt(HWND hwnd, int x, int y) {
  HDC dc = GetDC(hwnd);
  COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(hwnd, dc);
  return {GetRValue(c), GetGValue(c), GetBValue(c)};
}

constexpr Rgb8 kRed{255, 0, 0}, kBlue{0, 0, 255}, kGreen{0, 255, 0}, kBlack{0, 0, 0};

// The window device on its own, with cells this fixture owns.
class WindowDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(chars_, ' ', sizeof chars_);
    std::memset(attrs_, 0x40, sizeof attrs_);  // blanks on red
    for (int i = 0; i < 16; ++i) map_[i] = static_cast<std::uint8_t>(i);
    ConsoleQueue().Clear();
  }
  void TearDown() override {
    if (device_) device_->Close();
    ConsoleQueue().Clear();
  }

  void Open(bool slowScroll = false, int magnifier = 2, bool maximize = false) {
    platform::ConsoleOptions options;
    options.title = "Console de teste \xe7\xe3o";  // Windows-1252
    options.fontFace = "Courier New";
    options.fontWidth = 10;
    options.fontHeight = 20;
    options.maximize = maximize;
    options.slowScroll = slowScroll;
    options.magnifier = magnifier;
    device_ = platform::MakeWindowConsole();
    std::string error;
    ASSERT_TRUE(device_->Open(options, {chars_, attrs_, map_}, error)) << error;
    hwnd_ = ConsoleHwnd();
    ASSERT_NE(hwnd_, nullptr);
    RECT client{};
    GetClientRect(hwnd_, &client);
    cellWidth_ = client.right / 80;
    cellHeight_ = client.bottom / 25;
    Show();
  }

  // Lets the window paint what it was told.
  void Show() {
    device_->Present();
    device_->Poll(ConsoleQueue());
    GdiFlush();
  }

  // A pixel near the top-left corner of a cell (0-based), where the background shows.
  Rgb8 CellBackground(int column, int row) {
    return PixelAt(hwnd_, column * cellWidth_ + 1, row * cellHeight_ + 1);
  }

  std::vector<Message> Drain() {
    std::vector<Message> out;
    Message m;
    while (ConsoleQueue().Take(m)) out.push_back(m);
    return out;
  }

  std::uint8_t chars_[80 * 25];
  std::uint8_t attrs_[80 * 25];
  std::uint8_t map_[16];
  std::unique_ptr<platform::ConsoleDevice> device_;
  HWND hwnd_ = nullptr;
  int cellWidth_ = 0, cellHeight_ = 0;
};

TEST_F(WindowDevice, WindowOfItsClassShowsTheTitleAndExactlyTheGrid) {
  Open();
  char title[128] = "";
  GetWindowTextA(hwnd_, title, sizeof title);
  EXPECT_STREQ(title, "Console de teste \xe7\xe3o");
  RECT client{};
  GetClientRect(hwnd_, &client);
  EXPECT_GT(cellWidth_, 2);
  EXPECT_GT(cellHeight_, 4);
  EXPECT_EQ(client.right, 80 * cellWidth_);
  EXPECT_EQ(client.bottom, 25 * cellHeight_);
  EXPECT_TRUE(IsWindowVisible(hwnd_));
  device_->SetTitle("Programa terminado");
  GetWindowTextA(hwnd_, title, sizeof title);
  EXPECT_STREQ(title, "Programa terminado");
}

TEST_F(WindowDevice, MaximizedItIsTheGridInTheScreensCorner) {
  Open(false, 2, true);
  EXPECT_TRUE(IsZoomed(hwnd_));
  RECT window{}, client{};
  GetWindowRect(hwnd_, &window);
  GetClientRect(hwnd_, &client);
  EXPECT_EQ(window.left, 0);
  EXPECT_EQ(window.top, 0);
  EXPECT_EQ(client.right, 80 * cellWidth_);
  EXPECT_EQ(client.bottom, 25 * cellHeight_);
}

TEST_F(WindowDevice, CellsArePaintedInTheirColoursAndChangesShowAtOnce) {
  std::memcpy(chars_, "Volume", 6);
  std::memset(attrs_, 0x1E, 80);  // row 0: yellow on blue
  map_[2] = 20;                   // colour 2 shows black through the map
  Open();
  InvalidateRect(hwnd_, nullptr, FALSE);
  Show();
  EXPECT_EQ(CellBackground(0, 0), kBlue);
  EXPECT_EQ(CellBackground(79, 0), kBlue);
  EXPECT_EQ(CellBackground(40, 12), kRed);
  EXPECT_EQ(CellBackground(79, 24), kRed);
  // The letters of "Volume" show some yellow.
  bool yellow = false;
  for (int y = 0; y < cellHeight_ && !yellow; ++y)
    for (int x = 0; x < 6 * cellWidth_ && !yellow; ++x)
      yellow = PixelAt(hwnd_, x, y) == Rgb8{255, 255, 0};
  EXPECT_TRUE(yellow) << "no yellow letter pixel on row 1";

  attrs_[3 * 80 + 5] = 0xA0;  // light green background
  attrs_[3 * 80 + 6] = 0x20;  // colour 2, mapped to black
  device_->CellsChanged(3, 5, 7);
  GdiFlush();
  EXPECT_EQ(CellBackground(5, 3), (Rgb8{128, 255, 128}));
  EXPECT_EQ(CellBackground(6, 3), kBlack);
  EXPECT_EQ(CellBackground(7, 3), kRed);
}

TEST_F(WindowDevice, ScrollingMovesEveryRowUpInBothWays) {
  for (bool slow : {false, true}) {
    SCOPED_TRACE(slow ? "pixels moved" : "repainted");
    SetUp();
    attrs_[2 * 80 + 10] = 0x20;  // green cell on row 2
    Open(slow);
    InvalidateRect(hwnd_, nullptr, FALSE);
    Show();
    ASSERT_EQ(CellBackground(10, 2), kGreen);
    std::memmove(attrs_, attrs_ + 80, 80 * 24);
    std::memset(attrs_ + 80 * 24, 0x10, 80);  // the new bottom row: blue
    device_->Scrolled();
    Show();
    EXPECT_EQ(CellBackground(10, 1), kGreen);
    EXPECT_EQ(CellBackground(10, 2), kRed);
    EXPECT_EQ(CellBackground(0, 24), kBlue);
    EXPECT_EQ(CellBackground(79, 24), kBlue);
    device_->Close();
    device_.reset();
  }
}

TEST_F(WindowDevice, CaretIsAnUnderlineInTheCell) {
  Open();
  device_->SetCaret(true, 3, 2);
  POINT p{};
  ASSERT_TRUE(GetCaretPos(&p));
  EXPECT_EQ(p.x, 3 * cellWidth_);
  EXPECT_GE(p.y, 2 * cellHeight_);
  EXPECT_LT(p.y, 3 * cellHeight_);
  device_->SetCaret(true, 0, 24);
  ASSERT_TRUE(GetCaretPos(&p));
  EXPECT_EQ(p.x, 0);
  EXPECT_GE(p.y, 24 * cellHeight_);
}

TEST_F(WindowDevice, RightButtonMagnifiesAroundTheMouseUntilReleased) {
  std::memset(attrs_, 0x10, 80);  // row 0 blue, the rest red
  Open(false, 2);
  InvalidateRect(hwnd_, nullptr, FALSE);
  Show();
  int y = cellHeight_ + cellHeight_ / 2;  // middle of row 1: red
  ASSERT_EQ(PixelAt(hwnd_, 5, y), kRed);
  // At the top-left corner the enlarged view starts with row 0, now two rows high.
  SendMessageA(hwnd_, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(0, 0));
  GdiFlush();
  EXPECT_EQ(PixelAt(hwnd_, 5, y), kBlue);
  SendMessageA(hwnd_, WM_MOUSEMOVE, MK_RBUTTON, MAKELPARAM(0, 0));
  GdiFlush();
  EXPECT_EQ(PixelAt(hwnd_, 5, y), kBlue);
  SendMessageA(hwnd_, WM_RBUTTONUP, 0, MAKELPARAM(0, 0));
  Show();
  EXPECT_EQ(PixelAt(hwnd_, 5, y), kRed);
  EXPECT_EQ(CellBackground(0, 0), kBlue);
}

TEST_F(WindowDevice, ClipboardKeepsWindowsText) {
  Open();
  ASSERT_TRUE(device_->SetClipboard("abcdefgh \xe9"));
  auto text = device_->GetClipboard();
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, "abcdefgh \xe9");
}

TEST_F(WindowDevice, KeyMessagesBecomeConsoleMessages) {
  Open();
  struct Case {
    UINT msg;
    WPARAM key;
    std::uint32_t id;  // 0: nothing reaches the console
  };
  const Case cases[] = {
      {WM_KEYDOWN, VK_F1, platform::MsgKeyDown},    {WM_KEYUP, 'F', platform::MsgKeyUp},
      {WM_CHAR, 0xE7, platform::MsgChar},           {WM_SYSKEYDOWN, VK_LEFT, platform::MsgKeyDown},
      {WM_SYSKEYDOWN, VK_RIGHT, platform::MsgKeyDown}, {WM_SYSKEYDOWN, 'A', 0},
      {WM_SYSKEYDOWN, VK_F10, 0},                   {WM_CLOSE, 0, platform::MsgClose},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "message " << c.msg << " key " << c.key);
    Drain();
    SendMessageA(hwnd_, c.msg, c.key, 0);
    auto got = Drain();
    if (c.id == 0) {
      EXPECT_TRUE(got.empty());
      continue;
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, c.id);
    if (c.msg != WM_CLOSE) EXPECT_EQ(got[0].wparam, c.key);
    EXPECT_EQ(got[0].lparam, 0);  // no modifier key is down
  }
  EXPECT_TRUE(IsWindow(hwnd_)) << "closing is the console's decision";
}

TEST_F(WindowDevice, AMessageFromAnotherThreadEndsTheWait) {
  Open();
  Drain();
  Watchdog dog(30, "waiting for a message posted from another thread");
  std::thread poster([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ConsoleQueue().Post({platform::MsgWake, 0, 0});
  });
  while (ConsoleQueue().Empty()) device_->Wait(ConsoleQueue(), -1, true);
  poster.join();
  auto got = Drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].id, platform::MsgWake);
}

// The console with the window: posted key messages arrive through the message pump as key
// bytes.
class WindowConsoleKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetConsoleForTests();
    SetConsoleDevice(platform::MakeWindowConsole());
    OpenConsole();
    hwnd_ = ConsoleHwnd();
    ASSERT_NE(hwnd_, nullptr);
  }
  void TearDown() override { ResetConsoleForTests(); }
  HWND hwnd_ = nullptr;
};

TEST_F(WindowConsoleKeys, PostedKeysReachTheKeyQueue) {
  Watchdog dog(30, "reading posted keys");
  PostMessageA(hwnd_, WM_KEYDOWN, VK_F1, 0);
  PostMessageA(hwnd_, WM_KEYDOWN, VK_DOWN, 0);
  PostMessageA(hwnd_, WM_CHAR, 'x', 0);
  PostMessageA(hwnd_, WM_CHAR, 13, 0);
  const std::uint8_t expected[] = {0, 59, 0, 80, 'x', 13};
  for (std::uint8_t e : expected) EXPECT_EQ(GetKey(), e);
  EXPECT_FALSE(KeyWaiting());
}

TEST_F(WindowConsoleKeys, PasteCutsTheClipboardTextToTheBuffer) {
  CopyToClipboard("abcdefgh");
  char buffer[8] = "XXXXXXX";
  PasteFromClipboard(buffer, 5);
  EXPECT_STREQ(buffer, "abcd");
}

// ---- waveOut

bool SoundServerExpected() { return std::getenv("FALARE_TEST_PULSE") != nullptr; }

class WinmmWave : public ::testing::Test {
 protected:
  void SetUp() override {
    if (waveOutGetNumDevs() == 0) {
      if (SoundServerExpected()) {
        FAIL() << "no wave device although a sound server runs";
      }
      GTEST_SKIP() << "no wave device";
    }
    ConsoleQueue().Clear();
  }
  void TearDown() override {
    if (device_) device_->Close();
    ConsoleQueue().Clear();
  }

  // Waits for n notices of the device (the watchdog ends a wait that never does).
  std::vector<std::int64_t> Notices(std::size_t n) {
    Watchdog dog(30, "waiting for block notices");
    std::vector<std::int64_t> tags;
    while (tags.size() < n) {
      ConsoleQueue().Wait(-1);
      Message m;
      while (ConsoleQueue().Take(m))
        if (m.id == platform::MsgWaveDone && m.wparam == device_->Serial()) tags.push_back(m.lparam);
    }
    return tags;
  }

  // The wave mapper itself (the wave choice would fall back to a device without sound).
  std::uint32_t OpenCard(const platform::WaveFormat& format) {
    std::string error;
    std::uint32_t r = platform::OpenSdlWaveDevice(format, device_, error);
    EXPECT_TRUE(r != 0 || error.empty()) << error;
    return r;
  }

  std::unique_ptr<platform::WaveDevice> device_;
};

std::vector<std::uint8_t> Silence8(double seconds) {
  return std::vector<std::uint8_t>(static_cast<std::size_t>(seconds * 11025), 128);
}

TEST_F(WinmmWave, BlocksComeBackInOrderAndAreReleasedOnlyWhenDone) {
  ASSERT_EQ(OpenCard({11025, 8, 1}), 0u);
  auto longBlock = Silence8(1.0), shortBlock = Silence8(0.1);
  ASSERT_EQ(device_->Write(longBlock.data(), longBlock.size(), 1), 0u);
  ASSERT_EQ(device_->Write(shortBlock.data(), shortBlock.size(), 2), 0u);
  ASSERT_EQ(device_->Write(shortBlock.data(), shortBlock.size(), 3), 0u);
  EXPECT_EQ(device_->Unprepare(2), platform::WaveErrStillPlaying);
  EXPECT_EQ(Notices(3), (std::vector<std::int64_t>{1, 2, 3}));
  for (std::int64_t tag : {1, 2, 3}) EXPECT_EQ(device_->Unprepare(tag), 0u);
  EXPECT_GT(device_->BytesPlayed(), 0u);
  device_->Close();
  EXPECT_EQ(device_->Unprepare(1), platform::WaveErrInvalHandle);
  EXPECT_EQ(device_->Write(shortBlock.data(), shortBlock.size(), 4), platform::WaveErrInvalHandle);
}

TEST_F(WinmmWave, ResetGivesEveryBlockBackBeforeItReturns) {
  ASSERT_EQ(OpenCard({22050, 16, 2}), 0u);
  std::vector<std::uint8_t> second(22050 * 4, 0);
  for (std::int64_t tag = 1; tag <= 4; ++tag)
    ASSERT_EQ(device_->Write(second.data(), second.size(), tag), 0u);
  device_->Reset();
  std::vector<std::int64_t> tags;
  Message m;
  while (ConsoleQueue().Take(m))
    if (m.id == platform::MsgWaveDone && m.wparam == device_->Serial()) tags.push_back(m.lparam);
  EXPECT_EQ(tags, (std::vector<std::int64_t>{1, 2, 3, 4}));
  for (std::int64_t tag = 1; tag <= 4; ++tag) EXPECT_EQ(device_->Unprepare(tag), 0u);
  // The device stays usable after a reset.
  ASSERT_EQ(device_->Write(second.data(), 4410, 5), 0u);
  EXPECT_EQ(Notices(1), (std::vector<std::int64_t>{5}));
}

TEST_F(WinmmWave, AFormatTheCardCannotTakeIsRefused) {
  EXPECT_EQ(OpenCard({11025, 12, 1}), platform::WaveErrBadFormat);
  EXPECT_EQ(device_, nullptr);
}

// ---- Driven by tests/windows/console_wine.sh

bool StepWanted(const char* step) {
  const char* s = std::getenv("FALARE_WINE_CONSOLE");
  return s && std::strcmp(s, step) == 0;
}

void Note(const std::string& line) {
  const char* path = std::getenv("FALARE_WINE_CONSOLE_NOTES");
  if (!path) return;
  std::ofstream out(path, std::ios::app);
  out << line << "\n";
}

// Opens the window with cells of a known size, whatever the configuration says.
class FixedFont final : public platform::ConsoleDevice {
 public:
  bool Open(const platform::ConsoleOptions& options, const platform::ScreenCells& cells,
            std::string& error) override {
    platform::ConsoleOptions o = options;
    o.title = "Teste do console FALARE";
    o.fontFace = "Courier New";
    o.fontWidth = 10;
    o.fontHeight = 20;
    o.maximize = false;
    return inner_->Open(o, cells, error);
  }
  void Close() override { inner_->Close(); }
  void Poll(platform::MessageQueue& q) override { inner_->Poll(q); }
  void Wait(platform::MessageQueue& q, int t, bool k) override { inner_->Wait(q, t, k); }
  void CellsChanged(int r, int a, int b) override { inner_->CellsChanged(r, a, b); }
  void Scrolled() override { inner_->Scrolled(); }
  void AllChanged() override { inner_->AllChanged(); }
  void Present() override { inner_->Present(); }
  void SetCaret(bool s, int c, int r) override { inner_->SetCaret(s, c, r); }
  void SetTitle(std::string_view t) override { inner_->SetTitle(t); }
  void Beep() override { inner_->Beep(); }
  std::optional<std::string> GetClipboard() override { return inner_->GetClipboard(); }
  bool SetClipboard(std::string_view t) override { return inner_->SetClipboard(t); }
  bool HasFocus() const override { return inner_->HasFocus(); }
  bool SeesKeyReleases() const override { return inner_->SeesKeyReleases(); }

 private:
  std::unique_ptr<platform::ConsoleDevice> inner_ = platform::MakeWindowConsole();
};

// Real key presses (xdotool on the X display) through the window's keyboard messages.
TEST(WineDriven, KeysTypedOnTheDisplayReachTheKeyQueue) {
  if (!StepWanted("keys")) GTEST_SKIP() << "run by tests/windows/console_wine.sh";
  Watchdog dog(120, "the typed keys");
  ResetConsoleForTests();
  SetConsoleDevice(std::make_unique<FixedFont>());
  ClearScreen();
  SetTextColour(14);
  SetBackgroundColour(1);
  ConsoleWrite("Programa de Ajuste de Volume - v 3.0");
  ClearToLineEnd();
  HWND hwnd = ConsoleHwnd();
  ASSERT_NE(hwnd, nullptr);
  RECT client{};
  GetClientRect(hwnd, &client);
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  Note("window " + std::to_string(origin.x) + " " + std::to_string(origin.y) + " " +
       std::to_string(client.right / 80) + " " + std::to_string(client.bottom / 25));

  // xdotool: type "ab", F1, ctrl+F1, shift+Insert, ctrl+alt+a, ctrl+alt+0, alt+Left,
  // ctrl+Return, BackSpace, ctrl+BackSpace, Return.
  const std::vector<int> expected = {'a', 'b', 0, 59, 0, 94, 0, 254, 0, 30, 0, 129,
                                     0,   75,  10, 8, 127, 13};
  std::vector<int> got;
  while (got.empty() || got.back() != 13) got.push_back(GetKey());
  EXPECT_EQ(got, expected);

  // Braille typing: the chord F+D held together gives b; switching the mode sounds its tones.
  SetBrailleMode(1);
  Note("braille");
  EXPECT_EQ(GetKey(), 'b');
  SetBrailleMode(0);
  Note("done");
}

// Closing the window (Alt+F4) ends the program normally, Ctrl+Break with exit code 255: the
// program reads keys until then.
TEST(WineDriven, TheWindowEndsTheProgram) {
  if (!StepWanted("close")) GTEST_SKIP() << "run by tests/windows/console_wine.sh";
  Watchdog dog(120, "waiting for the window to be closed");
  ResetConsoleForTests();
  SetConsoleDevice(std::make_unique<FixedFont>());
  ConsoleWrite("Feche a janela");
  Note("window");
  for (;;) GetKey();
}

// A sound file through wave output and the signal tones, for the recorder on the monitor.
TEST(WineDriven, WaveFileAndTonesArePlayed) {
  if (!StepWanted("sound")) GTEST_SKIP() << "run by tests/windows/console_wine.sh";
  Watchdog dog(120, "playing the sound");
  const char* wav = std::getenv("FALARE_WINE_CONSOLE_WAV");
  ASSERT_NE(wav, nullptr);
  ResetConsoleForTests();
  SetConsoleDevice(std::make_unique<FixedFont>());
  ConsoleWrite("som");
  EXPECT_EQ(PlayWaveFile(wav), 0);
  EXPECT_EQ(QueuedBlocks, 0);
  ConsoleDelay(500);
  // The tone the console plays, for a second.
  PlayTone(800);
  ConsoleDelay(1000);
  StopTone();
  ConsoleDelay(300);
  Note("done");
}

}  // namespace
}  // namespace falare
