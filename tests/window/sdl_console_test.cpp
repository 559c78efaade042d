// The window console on the test display: what it paints (checked on a screenshot of the
// X server) and the key messages that real key events (xdotool) become.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/console_device.h"
#include "platform/message_queue.h"
#include "platform/text.h"

namespace falare::platform {
namespace {

// Points DISPLAY at the test server; false when the test servers are not running.
bool UseTestDisplay() {
  const char* display = std::getenv("FALARE_TEST_DISPLAY");
  if (!display || !*display) return false;
  setenv("DISPLAY", display, 1);
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("SDL_VIDEODRIVER");
  return true;
}

// Tests using the display run one at a time (window tests run in parallel would take each
// other's keyboard focus and cover each other's windows); the whole-program window tests take
// the same lock.
class DisplayLock {
 public:
  DisplayLock() {
    std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    for (char& c : display)
      if (c == ':' || c == '/') c = '-';
    fd_ = open(("/tmp/.falare-display" + display + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC,
               0666);
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~DisplayLock() {
    if (fd_ >= 0) close(fd_);
  }
  DisplayLock(const DisplayLock&) = delete;
  DisplayLock& operator=(const DisplayLock&) = delete;

 private:
  int fd_ = -1;
};

#define REQUIRE_TEST_DISPLAY()                                                        \
  if (!UseTestDisplay())                                                              \
    GTEST_SKIP() << "FALARE_TEST_DISPLAY is not set; run through scripts/test"; \
  displayLock.emplace()

std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  Rgb At(int x, int y) const {
    const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
    return {p[0], p[1], p[2]};
  }
};

// The whole X screen, as the user would see it.
Image Screenshot() {
  Image img;
  std::string path = testing::TempDir() + "falare_window_shot.ppm";
  std::string command = "import -window root -depth 8 ppm:" + path + " 2>/dev/null";
  if (std::system(command.c_str()) != 0) return img;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> img.width >> img.height >> maxval;
  in.get();
  if (magic != "P6" || maxval != 255 || img.width <= 0 || img.height <= 0) return Image{};
  img.rgb.resize(static_cast<std::size_t>(img.width) * img.height * 3);
  in.read(reinterpret_cast<char*>(img.rgb.data()), static_cast<std::streamsize>(img.rgb.size()));
  if (!in) return Image{};
  return img;
}

bool Same(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
// Anti-aliased letter edges lie between the background and the letter colour.
bool Between(Rgb p, Rgb bg, Rgb fg) {
  auto in = [](int v, int a, int b) { return v >= std::min(a, b) && v <= std::max(a, b); };
  return in(p.r, bg.r, fg.r) && in(p.g, bg.g, fg.g) && in(p.b, bg.b, fg.b);
}
std::string Show(Rgb c) {
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

struct Screen {
  std::array<std::uint8_t, kColumns * kRows> chars{};
  std::array<std::uint8_t, kColumns * kRows> attrs{};
  std::array<std::uint8_t, 16> map{};
  Screen() {
    chars.fill(' ');
    attrs.fill(0x07);
    for (int i = 0; i < 16; ++i) map[i] = static_cast<std::uint8_t>(i);
  }
  void Put(int col, int row, std::string_view cp1252, std::uint8_t attr) {
    for (std::size_t i = 0; i < cp1252.size() && col + i < kColumns; ++i) {
      chars[row * kColumns + col + i] = static_cast<std::uint8_t>(cp1252[i]);
      attrs[row * kColumns + col + i] = attr;
    }
  }
  void Fill(int row, std::uint8_t attr) {
    for (int c = 0; c < kColumns; ++c) attrs[row * kColumns + c] = attr;
  }
  ScreenCells Cells() const { return {chars.data(), attrs.data(), map.data()}; }
};

// Checks one cell of the screenshot (window at the screen's top-left corner): a blank cell is
// all background; a letter shows background, pure letter pixels and blends of the two only.
std::string CheckCell(const Image& img, int col, int row, int cw, int ch, Rgb bg, Rgb fg,
                      bool letter) {
  const std::string where = "cell " + std::to_string(col) + "," + std::to_string(row);
  int pure = 0, background = 0;
  for (int y = row * ch; y < (row + 1) * ch; ++y)
    for (int x = col * cw; x < (col + 1) * cw; ++x) {
      Rgb p = img.At(x, y);
      if (Same(p, bg)) {
        ++background;
      } else if (!letter) {
        return where + " pixel " + Show(p) + " in a blank cell of background " + Show(bg);
      } else if (Same(p, fg)) {
        ++pure;
      } else if (!Between(p, bg, fg)) {
        return where + " pixel " + Show(p) + " is neither " + Show(bg) + " nor " + Show(fg);
      }
    }
  if (background == 0) return where + " shows no background " + Show(bg);
  if (letter && pure == 0) return where + " shows no letter in " + Show(fg);
  return "";
}

class WindowConsole : public testing::Test {
 protected:
  void TearDown() override {
    if (device) device->Close();
  }
  // Opens the window and waits (bounded) until xdotool sees it; returns its X window id.
  std::string OpenWindow(const std::string& titleUtf8, const std::string& searchName, int fontWidth,
                         int fontHeight) {
    ConsoleOptions options;
    options.title = Utf8ToCp1252(titleUtf8);
    options.fontFace = "Lucida Console";
    options.fontWidth = fontWidth;
    options.fontHeight = fontHeight;
    options.maximize = true;
    device = MakeWindowConsole();
    std::string error;
    EXPECT_TRUE(device->Open(options, screen.Cells(), error)) << error;
    std::string id;
    for (int attempt = 0; attempt < 100 && id.empty(); ++attempt) {
      device->Poll(queue);
      id = Shell("xdotool search --name '" + searchName + "' 2>/dev/null | head -1");
      if (id.empty()) Pause(50);
    }
    return id;
  }
  // Retries a screenshot check while the X server catches up; the last failure is returned.
  template <typename Check>
  std::string Eventually(Check check) {
    std::string failure = "no screenshot";
    for (int attempt = 0; attempt < 40; ++attempt) {
      device->Poll(queue);
      device->Present();
      Image img = Screenshot();
      if (img.width > 0) {
        failure = check(img);
        if (failure.empty()) return failure;
      }
      Pause(100);
    }
    return failure;
  }

  std::optional<DisplayLock> displayLock;  // released after the device is gone
  Screen screen;
  MessageQueue queue;
  std::unique_ptr<ConsoleDevice> device;
};

TEST_F(WindowConsole, PaintsTitleRowCaretAndMagnifier) {
  REQUIRE_TEST_DISPLAY();
  const int cw = 10, ch = 20;
  // Row 1: yellow on blue; row 2: red background mapped to green, white letters mapped
  // beyond the palette (black).
  screen.Fill(0, 0x1E);
  screen.Put(2, 0, "Ajuste de volume: Mixer Falaré"_w, 0x1E);
  screen.Fill(1, 0x4F);
  screen.Put(0, 1, "ÁÉÍ ção €"_w, 0x4F);
  screen.map[4] = 2;
  screen.map[15] = 20;
  std::string id = OpenWindow("Janela de teste pintura-4711 ção", "pintura-4711", cw, ch);
  ASSERT_FALSE(id.empty()) << "the window never appeared";
  EXPECT_EQ(Shell("xdotool getwindowname " + id), "Janela de teste pintura-4711 ção");
  EXPECT_EQ(Shell("xdotool getwindowgeometry --shell " + id + " | grep -E 'WIDTH|HEIGHT'"),
            "WIDTH=800\nHEIGHT=500");

  const Rgb blue{0, 0, 255}, yellow{255, 255, 0}, green{0, 255, 0}, black{0, 0, 0};
  const Rgb grey{192, 192, 192};
  auto rows = [&](const Image& img) -> std::string {
    for (int col = 0; col < kColumns; ++col) {
      bool letter0 = screen.chars[col] != ' ';
      if (auto f = CheckCell(img, col, 0, cw, ch, blue, yellow, letter0); !f.empty()) return f;
      bool letter1 = screen.chars[kColumns + col] != ' ';
      if (auto f = CheckCell(img, col, 1, cw, ch, green, black, letter1); !f.empty()) return f;
    }
    return "";
  };
  EXPECT_EQ(Eventually(rows), "");

  // Text written later reaches the window through CellsChanged and Present.
  screen.Put(0, 2, "Nova"_w, 0x0E);
  device->CellsChanged(2, 0, 4);
  EXPECT_EQ(Eventually([&](const Image& img) -> std::string {
              for (int col = 0; col < 5; ++col)
                if (auto f = CheckCell(img, col, 2, cw, ch, black, yellow, col < 4); !f.empty())
                  return f;
              return "";
            }),
            "");

  // The caret: a two-pixel underline in the letter colour, inside the cell.
  auto caretRows = [&](const Image& img) {
    int count = 0;
    for (int y = 3 * ch; y < 4 * ch; ++y) {
      bool full = true;
      for (int x = 5 * cw; x < 6 * cw; ++x) full = full && Same(img.At(x, y), grey);
      count += full;
    }
    return count;
  };
  device->SetCaret(true, 5, 3);
  EXPECT_EQ(Eventually([&](const Image& img) {
              int n = caretRows(img);
              return n == 2 ? std::string() : "caret rows: " + std::to_string(n);
            }),
            "");
  device->SetCaret(false, 5, 3);
  EXPECT_EQ(Eventually([&](const Image& img) {
              return CheckCell(img, 5, 3, cw, ch, black, grey, false);
            }),
            "");

  // The right button magnifies twice around the mouse: at the corner, row 1 covers twice its
  // height; releasing the button brings the normal view back.
  Shell("xdotool mousemove --sync 1 1 mousedown 3");
  EXPECT_EQ(Eventually([&](const Image& img) {
              Rgb p = img.At(3 * cw + 3, ch + ch / 2);
              return Same(p, blue) ? std::string() : "magnified pixel " + Show(p);
            }),
            "");
  Shell("xdotool mouseup 3");
  EXPECT_EQ(Eventually([&](const Image& img) {
              Rgb p = img.At(3 * cw + 3, ch + ch / 2);
              return Same(p, green) ? std::string() : "normal pixel " + Show(p);
            }),
            "");
}

struct Seen {
  std::uint32_t id;
  std::uint64_t w;
  std::int64_t l;
  bool operator==(const Seen&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Seen& s) {
  const char* name = s.id == MsgKeyDown ? "down" : s.id == MsgKeyUp ? "up"
                     : s.id == MsgChar  ? "char" : "msg";
  return os << name << "(" << s.w << "," << s.l << ")";
}

TEST_F(WindowConsole, KeyEventsBecomeKeyMessages) {
  REQUIRE_TEST_DISPLAY();
  std::string id = OpenWindow("teclas-4711", "teclas-4711", 8, 16);
  ASSERT_FALSE(id.empty()) << "the window never appeared";
  Shell("xdotool windowfocus --sync " + id);
  // Each chord spelled out, so the order of presses and releases is the user's.
  auto chord = [](const char* mod, const char* key) {
    return std::string(" keydown ") + mod + " keydown " + key + " keyup " + key + " keyup " + mod;
  };
  std::string keys = "xdotool keydown f keydown d keyup f keyup d key F1" +
                     chord("Control_L", "a") + chord("Alt_L", "x") + chord("Control_L", "Return") +
                     chord("Control_L", "BackSpace") + chord("Shift_L", "Insert") +
                     chord("Control_L", "Pause") + chord("Shift_L", "a") + chord("Control_L", "backslash") +
                     chord("Control_L", "bracketright") + " keydown Control_L" + chord("Shift_L", "F9") +
                     chord("Shift_L", "F11") + chord("Shift_L", "F12") + " keyup Control_L key Tab Escape";
  std::vector<Seen> seen;
  // Runs xdotool while the window keeps reading its events, until the final Escape is seen.
  auto inject = [&](const std::string& command) {
    std::atomic<int> status{-1};
    std::thread xdotool([&] { status = std::system(command.c_str()); });
    for (int round = 0; round < 400; ++round) {
      device->Wait(queue, 50, true);
      Message m;
      while (queue.Take(m))
        if (m.id == MsgKeyDown || m.id == MsgKeyUp || m.id == MsgChar)
          seen.push_back({m.id, m.wparam, m.lparam});
      if (!seen.empty() && seen.back() == Seen{MsgKeyUp, VK_ESCAPE, 0}) break;
    }
    xdotool.join();
    return status.load();
  };
  ASSERT_EQ(inject(keys), 0);
  const std::int64_t S = ModShift, C = ModCtrl, A = ModAlt;
  const std::uint32_t D = MsgKeyDown, U = MsgKeyUp, K = MsgChar;
  const std::vector<Seen> expected = {
      // F and D held together: both downs, then both ups, in order.
      {D, 'F', 0}, {K, 'f', 0}, {D, 'D', 0}, {K, 'd', 0}, {U, 'F', 0}, {U, 'D', 0},
      {D, VK_F1, 0}, {U, VK_F1, 0},
      {D, VK_CONTROL, C}, {D, 'A', C}, {K, 1, C}, {U, 'A', C}, {U, VK_CONTROL, 0},
      // Alt with a letter types nothing.
      {D, VK_MENU, A}, {D, 'X', A}, {U, 'X', A}, {U, VK_MENU, 0},
      {D, VK_CONTROL, C}, {D, VK_RETURN, C}, {K, 13, C}, {U, VK_RETURN, C}, {U, VK_CONTROL, 0},
      {D, VK_CONTROL, C}, {D, VK_BACK, C}, {K, 8, C}, {U, VK_BACK, C}, {U, VK_CONTROL, 0},
      {D, VK_SHIFT, S}, {D, VK_INSERT, S}, {U, VK_INSERT, S}, {U, VK_SHIFT, 0},
      {D, VK_CONTROL, C}, {D, VK_CANCEL, C}, {U, VK_CANCEL, C}, {U, VK_CONTROL, 0},
      {D, VK_SHIFT, S}, {D, 'A', S}, {K, 'A', S}, {U, 'A', S}, {U, VK_SHIFT, 0},
      // Ctrl+\ and Ctrl+] type 28 and 29, as in a terminal (Ctrl+\ plays touch tones).
      {D, VK_CONTROL, C}, {D, 220, C}, {K, 28, C}, {U, 220, C}, {U, VK_CONTROL, 0},
      {D, VK_CONTROL, C}, {D, 221, C}, {K, 29, C}, {U, 221, C}, {U, VK_CONTROL, 0},
      // Ctrl+Shift+F9, F11, F12 (screen review, Braille on and off) arrive through the standard
      // keymap, where Ctrl+Alt+Fn are the virtual terminal switches.
      {D, VK_CONTROL, C},
      {D, VK_SHIFT, C | S}, {D, VK_F1 + 8, C | S}, {U, VK_F1 + 8, C | S}, {U, VK_SHIFT, C},
      {D, VK_SHIFT, C | S}, {D, VK_F11, C | S}, {U, VK_F11, C | S}, {U, VK_SHIFT, C},
      {D, VK_SHIFT, C | S}, {D, VK_F12, C | S}, {U, VK_F12, C | S}, {U, VK_SHIFT, C},
      {U, VK_CONTROL, 0},
      {D, VK_TAB, 0}, {K, 9, 0}, {U, VK_TAB, 0},
      {D, VK_ESCAPE, 0}, {K, 27, 0}, {U, VK_ESCAPE, 0},
  };
  EXPECT_EQ(seen, expected);

  // Accented letters arrive as their Windows-1252 characters: typed through a spare key that
  // xdotool maps for a moment (slowly, so the window reads the mapping before it goes), and on
  // the Brazilian layout, where AltGr (reported by SDL as the right Alt) still types "/".
  seen.clear();
  // There Ctrl+\ is the backslash key beside Z (keycode 94).
  ASSERT_EQ(inject("xdotool type --delay 200 'ãç' && setxkbmap br && xdotool keydown "
                   "ISO_Level3_Shift key q keyup ISO_Level3_Shift key ccedilla keydown Control_L "
                   "key 94 keyup Control_L key Escape; setxkbmap us"),
            0);
  std::string typed;
  for (const Seen& s : seen)
    if (s.id == MsgChar) typed.push_back(static_cast<char>(s.w));
  std::string messages;
  for (const Seen& s : seen) messages += std::to_string(s.id) + ":" + std::to_string(s.w) + ":" + std::to_string(s.l) + " ";
  EXPECT_EQ(typed, std::string("ãç/ç"_w) + "\x1c\x1b") << messages;
}

TEST_F(WindowConsole, PostFromAnotherThreadWakesWait) {
  REQUIRE_TEST_DISPLAY();
  std::string id = OpenWindow("espera-4711", "espera-4711", 8, 16);
  ASSERT_FALSE(id.empty());
  device->Poll(queue);
  Message drop;
  while (queue.Take(drop)) {
  }
  // A hang here is the failure; the watchdog turns it into one.
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock lock(m);
    if (!cv.wait_for(lock, std::chrono::seconds(60), [&] { return done; })) {
      std::fprintf(stderr, "Wait never woke up for a posted message\n");
      std::_Exit(1);
    }
  });
  std::thread poster([&] {
    Pause(300);
    queue.Post({MsgWake, 7, 0});
  });
  Message got;
  bool woke = false;
  while (!woke) {
    device->Wait(queue, -1, true);
    while (queue.Take(got))
      if (got.id == MsgWake) woke = got.wparam == 7;
  }
  poster.join();
  {
    std::lock_guard lock(m);
    done = true;
  }
  cv.notify_all();
  watchdog.join();
  EXPECT_TRUE(woke);
}

TEST_F(WindowConsole, ClipboardRoundTripsWindows1252) {
  REQUIRE_TEST_DISPLAY();
  ASSERT_FALSE(OpenWindow("clip-4711", "clip-4711", 8, 16).empty());
  constexpr std::string_view kText = "Ação – €5"_w;
  const std::string text(kText);
  ASSERT_TRUE(device->SetClipboard(text));
  EXPECT_EQ(device->GetClipboard(), text);
}

TEST_F(WindowConsole, WorkAreaIsTheScreens) {
  REQUIRE_TEST_DISPLAY();
  device = MakeWindowConsole();
  int width = 0, height = 0;
  ASSERT_TRUE(device->WorkArea(width, height));
  // No window manager on the test display: the work area is the whole screen.
  EXPECT_EQ(std::to_string(width) + " " + std::to_string(height),
            Shell("xdotool getdisplaygeometry"));
}

TEST(WindowDisplay, DetectsWhetherADisplayAnswers) {
  const char* test = std::getenv("FALARE_TEST_DISPLAY");
  std::string saved = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  std::string savedWayland = std::getenv("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : "";
  struct Case {
    const char* display;
    const char* wayland;
    bool expected;
  };
  std::vector<Case> cases = {
      {nullptr, nullptr, false},
      {":187", nullptr, false},
      {"", nullptr, false},
      {nullptr, "falare-no-such-wayland-0", false},
  };
  if (test && *test) cases.push_back({test, nullptr, true});
  for (const Case& c : cases) {
    c.display ? setenv("DISPLAY", c.display, 1) : unsetenv("DISPLAY");
    c.wayland ? setenv("WAYLAND_DISPLAY", c.wayland, 1) : unsetenv("WAYLAND_DISPLAY");
    EXPECT_EQ(DisplayAvailable(), c.expected)
        << "DISPLAY=" << (c.display ? c.display : "(unset)")
        << " WAYLAND_DISPLAY=" << (c.wayland ? c.wayland : "(unset)");
  }
  saved.empty() ? unsetenv("DISPLAY") : setenv("DISPLAY", saved.c_str(), 1);
  savedWayland.empty() ? unsetenv("WAYLAND_DISPLAY")
                       : setenv("WAYLAND_DISPLAY", savedWayland.c_str(), 1);
}

TEST(WindowDisplay, OpenWithoutDisplayFailsWithAMessage) {
  std::string saved = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("SDL_VIDEODRIVER");
  Screen screen;
  auto device = MakeWindowConsole();
  std::string error;
  EXPECT_FALSE(device->Open(ConsoleOptions{}, screen.Cells(), error));
  EXPECT_FALSE(error.empty());
  device->Close();
  device->Close();
  if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
}

}  // namespace
}  // namespace falare::platform
