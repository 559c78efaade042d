// A headless console fed by a key script (one key each time the program waits for one), a
// speech log to read back, a wave device that finishes every block at once, and a FALARE.INI
// of the test's own. Shared by the menu, editor, review and launch tests.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/keyboard.h"
#include "platform/console_device.h"
#include "platform/message_queue.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/wave_device.h"
#include "speech/frontend/speech.h"
#include "speech/frontend/speech_log.h"
#include "speech/frontend/word_voice.h"
#include "tests/support/temp_dir.h"

namespace falare::testing {

// Gives every block back at once: sounds "play" instantly.
class InstantWaveDevice : public platform::WaveDevice {
 public:
  InstantWaveDevice() : serial_(platform::NextWaveDeviceSerial()) {}
  std::uint32_t Write(const std::uint8_t*, std::uint32_t, std::int64_t tag) override {
    platform::ConsoleQueue().Post({platform::MsgWaveDone, serial_, tag});
    return 0;
  }
  std::uint32_t Unprepare(std::int64_t) override { return 0; }
  void Reset() override {}
  std::uint32_t Close() override { return 0; }
  void SetLooping() override {}
  std::uint64_t Serial() const override { return serial_; }
  std::uint64_t BytesPlayed() const override { return 0; }

 private:
  std::uint64_t serial_;
};

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ini_ = (dir_ / "FALARE.INI").string();
    WriteIni("");
    platform::SetConfigFileOverride(ini_);
    platform::SetWaveDeviceFactory([](const platform::WaveFormat&, std::unique_ptr<platform::WaveDevice>& d) {
      d = std::make_unique<InstantWaveDevice>();
      return std::uint32_t{0};
    });
    log_ = (dir_ / "speech.log").string();
    OpenSpeechLog(log_);
    ResetConsoleForTests();
    ResetSpeechForTests();
    // Recordings of every character, of the editor's words and of the touch tones, so that each
    // is played and logged by name.
    auto letters = dir_ / "letras";
    std::filesystem::create_directories(letters);
    for (int c = 1; c < 256; ++c) TinyWave(letters / ("_" + std::to_string(c) + ".wav"));
    for (const char* key : {"_DEL", "_FALACI", "_FALDLG", "_APFCPO", "_APICPO", "_CPOAPA", "_VELOC", "_FON65", "_hora", "_horas", "_de"})
      TinyWave(letters / (std::string(key) + ".wav"));
    for (char k : std::string("0123456789#X")) TinyWave(letters / (std::string("dtmf_") + k + ".wav"));
    LettersDirectory = LetterKeysDirectory = letters.string() + "\\";
  }
  static void TinyWave(const std::filesystem::path& path) {
    static const unsigned char wave[46] = {'R', 'I', 'F', 'F', 38, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                           16, 0, 0, 0, 1, 0, 1, 0, 0x11, 0x2B, 0, 0, 0x11, 0x2B, 0, 0,
                                           1, 0, 8, 0, 'd', 'a', 't', 'a', 2, 0, 0, 0, 128, 128};
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(wave), sizeof wave);
  }
  void TearDown() override {
    ResetConsoleForTests();
    ResetSpeechForTests();
    OpenSpeechLog("/dev/null");
    platform::SetWaveDeviceFactory(nullptr);
    platform::SetConfigFileOverride("");
  }

  void WriteIni(const std::string& text) {
    std::ofstream(ini_, std::ios::trunc) << text;
    std::filesystem::last_write_time(ini_, std::filesystem::file_time_type::clock::now() + std::chrono::seconds(++stamp_));
  }

  // Opens a blank console whose keys come from the script. When the script runs out while a
  // key is awaited the console closes, and the test program ends with a failing code.
  void Start(const std::string& script) {
    std::string keys = (dir_ / "keys.txt").string();
    std::ofstream(keys, std::ios::trunc) << script;
    ResetConsoleForTests();
    platform::HeadlessOptions options;
    options.keysFile = keys;
    SetConsoleDevice(platform::MakeHeadlessConsole(options));
    ClearScreen();
    BindStandardText();
    SetConsoleExitCode(99);
  }

  // The speech log without its time stamps ("beep", "text: abc", ...), from the mark on; the
  // keys read are left out (the scripts say what they are).
  std::vector<std::string> Spoken() {
    std::ifstream in(log_);
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) {
      auto blank = line.find(' ');
      std::string item = Utf8ToCp1252(blank == std::string::npos ? line : line.substr(blank + 1));
      if (item.rfind("key", 0) != 0) out.push_back(item);
    }
    out.erase(out.begin(), out.begin() + std::min<std::size_t>(mark_, out.size()));
    return out;
  }
  // Only what is spoken after this call counts.
  void Mark() {
    mark_ = 0;
    mark_ = Spoken().size();
  }
  int Count(const std::string& item) {
    int n = 0;
    for (const auto& s : Spoken()) n += s == item;
    return n;
  }

  std::string Row(int row) {
    std::string s;
    for (int c = 1; c <= ScreenColumns; ++c) s += static_cast<char>(ScreenCharAt(c, row));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  void WriteAt(int column, int row, std::string_view text) {
    MoveCursor(column, row);
    ConsoleWrite(text);
  }
  std::string Clipboard() {
    auto clip = CurrentConsoleDevice()->GetClipboard();
    return clip ? *clip : std::string();
  }

  test::TempDir tmp_{"falare-ui"};  // new and empty; removed when the test object goes
  std::filesystem::path dir_ = tmp_.path();
  std::string ini_, log_;
  std::size_t mark_ = 0;
  int stamp_ = 0;
};

}  // namespace falare::testing
