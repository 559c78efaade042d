/*
 * Tests how the console turns key messages into queued bytes. The Keys helper parses a key script,
 * feeds each message through DispatchConsoleMessage, and drains KeyQueue with GetKey. The tests
 * cover the extended-key tables (a 0 byte, then a code), the 64-byte queue limit, Braille chord
 * modes set in FALARE.INI or switched by Ctrl+Alt or Ctrl+Shift with F11/F12, the refusal of
 * Braille on a device that reports no key releases, line reading, waking a blocked reader from
 * another thread, and the exit on Ctrl+Break. Each test starts from the fixture's fresh headless
 * console.
 */
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "console_fixture.h"
#include "platform/headless/key_script.h"
#include "platform/text.h"
#include "speech/frontend/speech_log.h"

namespace falare::testing {
namespace {

using platform::ModAlt;
using platform::ModCtrl;
using platform::ModShift;

class KeyboardTest : public ConsoleTest {
 protected:
  // Feeds a key script through the console's message handling and returns the queued bytes.
  std::vector<int> Keys(const std::string& script) {
    // A parse error fails the test with the offending script shown, so a mistyped key name does
    // not pass silently as an empty result.
    auto parsed = platform::ParseKeyScript(script);
    EXPECT_EQ(parsed.error, "") << script;
    for (const auto& step : parsed.steps)
      for (const auto& m : step.messages) DispatchConsoleMessage(m.id, m.wparam, m.lparam);
    std::vector<int> out;
    while (KeyQueue.count > 0) out.push_back(GetKey());
    return out;
  }
};

// Extended keys queue two bytes, 0 and then a code: F1 gives 0,59 and Ctrl+F1 gives 0,94. Shift+F1
// is the same as F1, and F10 and Alt+X queue nothing. The quoted "aé" queues the byte 0xE9 rather
// than a multibyte sequence.
TEST_F(KeyboardTest, KeyTables) {
  ClearScreen();
  struct Case {
    const char* script;
    std::vector<int> bytes;
  } cases[] = {
      {"F1", {0, 59}},           {"Ctrl+F1", {0, 94}},        {"Shift+F1", {0, 59}},
      {"F12", {0, 70}},          {"Ctrl+F11", {0, 104}},      {"Shift+Ins", {0, 254}},
      {"Ctrl+Ins", {0, 255}},    {"Ctrl+Alt+A", {0, 30}},     {"Ctrl+Alt+0", {0, 129}},
      {"Ctrl+Alt+1", {0, 120}},  {"Alt+Left", {0, 75}},       {"Alt+Right", {0, 77}},
      {"F10", {}},               {"Alt+X", {}},               {"Ctrl+Enter", {10}},
      {"Ctrl+Backspace", {127}}, {"Enter", {13}},             {"Esc", {27}},
      {"Tab", {9}},              {"Ctrl+C", {3}},             {"Ctrl+Up", {0, 113}},
      {"Ctrl+Down", {0, 114}},   {"PgUp", {0, 73}},           {"Ctrl+PgUp", {0, 132}},
      {"Del", {0, 83}},          {"Ctrl+Del", {0, 83}},       {"\"aé\"", {'a', 0xE9}},
      {"Ctrl+Alt+F9", {0, 102}},
  };
  // All cases share one console, and Keys empties the queue each time, so no bytes leak from one
  // case into the next.
  for (const auto& c : cases) EXPECT_EQ(Keys(c.script), c.bytes) << c.script;
}

TEST_F(KeyboardTest, FullQueueDropsKeys) {
  ClearScreen();
  // 65 single-byte keys: the 65th finds the queue full and is dropped, so the count stops at 64.
  for (int i = 0; i < 65; ++i) DispatchConsoleMessage(platform::MsgChar, 'a', 0);
  EXPECT_EQ(KeyQueue.count, 64);

  // Empties the queue so the second half starts counting from zero.
  ResetKeyboardForTests();
  for (int i = 0; i < 63; ++i) DispatchConsoleMessage(platform::MsgChar, 'a', 0);
  DispatchConsoleMessage(platform::MsgKeyDown, platform::VK_LEFT, 0);  // needs two free bytes
  // With 63 bytes used only one is free, so the arrow is dropped whole rather than half queued.
  EXPECT_EQ(KeyQueue.count, 63);
  // A one-byte key still fits in the last free place.
  DispatchConsoleMessage(platform::MsgChar, 'b', 0);
  EXPECT_EQ(KeyQueue.count, 64);
}

// In mode 1 the dot keys make a chord, typed once every key is up: F with D gives 'b', F with J
// gives 'c', and Space held with F gives byte 1.
TEST_F(KeyboardTest, BrailleModeOne) {
  WriteIni("[BRAILLE]\nMODO=1\n");
  ClearScreen();
  EXPECT_EQ(BrailleMode(), 1);
  EXPECT_EQ(Keys("down:F down:D up:F up:D"), std::vector<int>{'b'});
  EXPECT_EQ(Keys("Space"), std::vector<int>{' '});
  EXPECT_EQ(Keys("down:Space down:F up:F up:Space"), std::vector<int>{1});
  EXPECT_EQ(Keys("g"), std::vector<int>{' '});  // a letter that is no dot: empty chord
  EXPECT_EQ(Keys("down:F down:J up:J up:F"), std::vector<int>{'c'});
  EXPECT_EQ(Keys("F2"), (std::vector<int>{0, 60}));  // other keys still work
  // Alt+letter (a system key) types nothing, also with a dot key: no blank from the release.
  EXPECT_EQ(Keys("Alt+G"), std::vector<int>{});
  EXPECT_EQ(Keys("Alt+F"), std::vector<int>{});
  // Ctrl+Alt+G still gives its extended code, 0,34, while Braille mode is on.
  EXPECT_EQ(Keys("Ctrl+Alt+G"), (std::vector<int>{0, 34}));
}

// A device that never reports key releases, as a terminal: Braille mode is refused with a
// notice outside the cells, which is spoken when the program next waits for a key.
class NoReleases : public platform::ConsoleDevice {
 public:
  // Input, waiting and cell changes go to the wrapped headless device, so keys still come from its
  // script file; the other drawing, sound and title calls do nothing here.
  explicit NoReleases(std::unique_ptr<platform::ConsoleDevice> inner) : inner_(std::move(inner)) {}
  bool Open(const platform::ConsoleOptions& o, const platform::ScreenCells& c, std::string& e) override { return inner_->Open(o, c, e); }
  void Close() override { inner_->Close(); }
  void Poll(platform::MessageQueue& q) override { inner_->Poll(q); }
  void Wait(platform::MessageQueue& q, int t, bool k) override { inner_->Wait(q, t, k); }
  void CellsChanged(int r, int a, int b) override { inner_->CellsChanged(r, a, b); }
  void Scrolled() override {}
  void AllChanged() override {}
  void Present() override {}
  void SetCaret(bool, int, int) override {}
  void SetTitle(std::string_view) override {}
  void Beep() override {}
  // The clipboard always reads as an empty string.
  std::optional<std::string> GetClipboard() override { return std::string(); }
  bool SetClipboard(std::string_view) override { return true; }
  bool HasFocus() const override { return true; }
  // This is the one behaviour that matters: the console must refuse Braille mode on this device.
  bool SeesKeyReleases() const override { return false; }
  // Each notice is recorded so the test can check that exactly one was shown.
  void ShowNotice(std::string_view text) override { shown.emplace_back(text); }
  std::vector<std::string> shown;

 private:
  std::unique_ptr<platform::ConsoleDevice> inner_;
};

TEST_F(KeyboardTest, BrailleRefusalLeavesTheScreenAndIsSpoken) {
  const std::string log = (dir_ / "speech.log").string();
  OpenSpeechLog(log);
  const std::string keys = (dir_ / "keys.txt").string();
  std::ofstream(keys) << "Enter";
  // The first option is the key file, so the device's only key is the Enter written above.
  auto device = std::make_unique<NoReleases>(platform::MakeHeadlessConsole({keys, ""}));
  NoReleases* seen = device.get();
  SetConsoleDevice(std::move(device));
  ClearScreen();
  MoveCursor(1, 3);
  ConsoleWrite("Menu");
  // Ctrl+Shift+F11 is the Braille switch; the refusal keeps the mode at 0.
  Keys("Ctrl+Shift+F11");
  EXPECT_EQ(BrailleMode(), 0);
  // The notice is shown outside the cells: row 3 and the cursor just after "Menu" are unchanged.
  EXPECT_EQ(Row(3), "Menu");
  EXPECT_EQ(Row(4), "");
  EXPECT_EQ(CursorColumn(), 5);
  ASSERT_EQ(seen->shown.size(), 1u);
  const std::string refusal = "O modo Braille precisa da janela: o terminal não informa as teclas soltas.";
  // The notice arrives in CP1252 and is converted to UTF-8 before it is compared with the literal.
  EXPECT_EQ(Cp1252ToUtf8(seen->shown[0]), refusal);
  // GetKey is where the pending notice is spoken; it then returns the Enter (13) from the key
  // file.
  EXPECT_EQ(GetKey(), 13);
  // The log is switched away from the file before the file is read back.
  OpenSpeechLog("/dev/null");
  std::ifstream in(log);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(all.find("text: O modo Braille precisa da janela"), std::string::npos) << all;
}

// Mode 2 adds signs. Dots 4 6 capitalise the next letter, and given twice they keep capitals up to
// a space. Dots 3 4 5 6 turn a and b into 1 and 2, also up to a space. The lone f is dot 1 ('a'),
// F with D is dots 1 2 ('b'), and K alone is dot 5.
TEST_F(KeyboardTest, BrailleModeTwoSigns) {
  WriteIni("[BRAILLE]\nMODO=2\n");
  ClearScreen();
  const std::string capital = "down:J down:L up:J up:L ";                  // dots 4 6
  const std::string number = "down:S down:J down:K down:L up:S up:J up:K up:L ";  // dots 3 4 5 6
  const std::string a = "f ", b = "down:F down:D up:F up:D ", space = "Space ";
  struct Case {
    std::string script;
    std::string typed;
  } cases[] = {
      {capital + a, "A"},
      {capital + a + b, "Ab"},
      {capital + capital + a + b + space + a, "AB a"},
      {number + a + b + space + a, "12 a"},
      {number + a + "down:K up:K " + a, "1~a"},  // a tilde ends the number mode
  };
  for (const auto& c : cases) {
    std::string got;
    // The expected strings are plain ASCII, so each queued byte is appended as one char.
    for (int k : Keys(c.script)) got += static_cast<char>(k);
    EXPECT_EQ(got, c.typed) << c.script;
  }
}

// Ctrl+Shift+F11 and F12 are the same switches as Ctrl+Alt+F11 and F12, which Linux desktops
// keep for themselves; the two can be mixed.
TEST_F(KeyboardTest, BrailleModeSwitchesWithCtrlAltOrCtrlShift) {
  for (const std::string mod : {"Ctrl+Alt+", "Ctrl+Shift+"}) {
    const std::string other = mod == "Ctrl+Alt+" ? "Ctrl+Shift+" : "Ctrl+Alt+";
    // Keyboard state is reset so that each round starts with Braille mode off.
    ResetKeyboardForTests();
    ClearScreen();
    // The switches queue no bytes of their own.
    EXPECT_EQ(Keys(mod + "F11"), std::vector<int>{}) << mod;
    EXPECT_EQ(BrailleMode(), 1) << mod;
    // The second F11 goes from 1 to 2, and the next one, given with the other prefix, wraps back
    // to 1.
    Keys(mod + "F11");
    EXPECT_EQ(BrailleMode(), 2) << mod;
    Keys(other + "F11");
    EXPECT_EQ(BrailleMode(), 1) << mod;  // above 2 becomes 1
    EXPECT_EQ(Keys(mod + "F12"), std::vector<int>{}) << mod;
    EXPECT_EQ(BrailleMode(), 0) << mod;
    // Once F12 has turned Braille off, f types itself again instead of starting a chord.
    EXPECT_EQ(Keys("f"), std::vector<int>{'f'}) << mod;
  }
}

// Ctrl+Shift+F9 reads as Ctrl+Alt+F9 (0, 102 with Alt and without Shift held: screen review,
// no selection); Ctrl+F9 alone stays Ctrl+F9.
TEST_F(KeyboardTest, CtrlShiftF9IsScreenReview) {
  ClearScreen();
  struct Case {
    const char* script;
    bool alt;
  } cases[] = {{"Ctrl+Shift+F9", true}, {"Ctrl+Alt+F9", true}, {"Ctrl+F9", false}};
  for (const auto& c : cases) {
    // The script is dispatched directly, without Keys, so the two queued bytes can be counted
    // before they are read.
    auto parsed = platform::ParseKeyScript(c.script);
    for (const auto& step : parsed.steps)
      for (const auto& m : step.messages) DispatchConsoleMessage(m.id, m.wparam, m.lparam);
    ASSERT_EQ(KeyQueue.count, 2) << c.script;
    EXPECT_EQ(GetKey(), 0) << c.script;
    EXPECT_EQ(GetKey(), 102) << c.script;
    // LastKeyModifiers reports the key just read: Ctrl+Shift+F9 comes back with Alt set and Shift
    // cleared.
    EXPECT_EQ((LastKeyModifiers() & ModAlt) != 0, c.alt) << c.script;
    EXPECT_EQ(LastKeyModifiers() & ModShift, 0) << c.script;
  }
}

TEST_F(KeyboardTest, ReadConsoleLineEchoesAndLimits) {
  ClearScreen();
  // The empty script only empties the queue before the line is typed.
  Keys("");
  for (char c : std::string("abc")) DispatchConsoleMessage(platform::MsgChar, static_cast<unsigned char>(c), 0);
  // Byte 8 is a backspace and removes the 'c'.
  DispatchConsoleMessage(platform::MsgChar, 8, 0);
  DispatchConsoleMessage(platform::MsgKeyDown, platform::VK_F1, 0);  // 0, 59: the 59 is stored
  DispatchConsoleMessage(platform::MsgChar, 13, 0);
  char buf[16];
  // The count includes the CR LF: "ab", then ';' (byte 59, the second byte of F1), then CR LF,
  // makes 5.
  std::uint16_t n = ReadConsoleLine(buf, 16);
  ASSERT_EQ(n, 5);
  EXPECT_EQ(std::string(buf, n), "ab;\r\n");
  EXPECT_EQ(Row(1), "ab;");
  // The Enter also moves the echo to the next row.
  EXPECT_EQ(CursorRow(), 2);

  // Ten x's are typed but the 8-byte buffer takes only six.
  for (int i = 0; i < 10; ++i) DispatchConsoleMessage(platform::MsgChar, 'x', 0);
  DispatchConsoleMessage(platform::MsgChar, 13, 0);
  n = ReadConsoleLine(buf, 8);  // room for six characters and CR LF
  EXPECT_EQ(std::string(buf, n), "xxxxxx\r\n");
}

TEST_F(KeyboardTest, PostedMessageWakesWaitingReader) {
  ClearScreen();
  // The 50 ms delay lets the main thread block in GetKey first; MsgWake and then the char have to
  // end that wait.
  std::thread poster([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    PostToConsole(platform::MsgWake);
    PostToConsole(platform::MsgChar, 'k');
  });
  EXPECT_EQ(GetKey(), 'k');
  poster.join();
}

TEST_F(KeyboardTest, CtrlBreakEndsWith255) {
  // The threadsafe style re-runs the test binary for each death test instead of forking the
  // current process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ClearScreen();
  EXPECT_EXIT(Keys("Ctrl+Break"), ::testing::ExitedWithCode(255), "");
  // A quit message ends the process with the same code 255 as Ctrl+Break.
  EXPECT_EXIT(DispatchConsoleMessage(platform::MsgQuit, 0, 0), ::testing::ExitedWithCode(255), "");
}

// Waits in a row add up; a sum that no wait can hold is refused with the line, not overflowed.
TEST(KeyScript, WaitsAddUpWithinBounds) {
  auto fine = platform::ParseKeyScript("wait:2000000000 wait:100 a");
  ASSERT_EQ(fine.error, "");
  ASSERT_EQ(fine.steps.size(), 1u);
  // 2000000000 plus 100 is folded into the single step that types 'a'.
  EXPECT_EQ(fine.steps[0].waitMs, 2000000100);
  auto tooLong = platform::ParseKeyScript("a\nwait:2000000000 wait:2000000000 a");
  EXPECT_EQ(tooLong.error, "line 2: wait too long: wait:2000000000");
  EXPECT_TRUE(tooLong.steps.empty());
}

}  // namespace
}  // namespace falare::testing
