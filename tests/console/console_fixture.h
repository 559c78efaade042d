// A fresh console on the headless device for every test, with its own FALARE.INI.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "console/console.h"
#include "console/keyboard.h"
#include "platform/console_device.h"
#include "platform/paths.h"
#include "platform/wave_device.h"
#include "tests/support/temp_dir.h"

namespace falare::testing {

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ini_ = (dir_ / "FALARE.INI").string();
    WriteIni("");
    platform::SetConfigFileOverride(ini_);
    platform::SetWaveDeviceChoice("null");  // the signal tones need no sound card here
    ResetConsoleForTests();
    SetConsoleDevice(platform::MakeHeadlessConsole({}));
  }
  void TearDown() override {
    ResetConsoleForTests();
    platform::SetConfigFileOverride("");
  }
  void WriteIni(const std::string& text) {
    std::ofstream(ini_, std::ios::trunc) << text;
    // A new modification time even within the same second.
    std::filesystem::last_write_time(ini_, std::filesystem::file_time_type::clock::now() + std::chrono::seconds(++stamp_));
  }
  std::string Row(int row) {
    std::string s;
    for (int c = 1; c <= ScreenColumns; ++c) s += static_cast<char>(ScreenCharAt(c, row));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  test::TempDir tmp_{"falare-console"};  // removed when the test object goes, after TearDown
  std::filesystem::path dir_ = tmp_.path();
  std::string ini_;
  int stamp_ = 0;
};

}  // namespace falare::testing
