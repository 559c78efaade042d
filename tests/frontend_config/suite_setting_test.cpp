#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/paths.h"
#include "speech/frontend/speech_config.h"
#include "tests/support/temp_dir.h"

namespace falare {
namespace {

class SuiteSettingTest : public ::testing::Test {
 protected:
  // The test's file lies over shipped defaults of its own: none.
  void SetUp() override {
    ini_ = (dir_ / "FALARE.INI").string();
    platform::SetConfigFileOverride(ini_);
    std::filesystem::create_directories(dir_ / "data");
    setenv("FALARE_DATA", (dir_ / "data").c_str(), 1);
  }
  void TearDown() override {
    platform::SetConfigFileOverride("");
    unsetenv("FALARE_DATA");
  }
  void Write(const std::string& text) {
    std::ofstream(ini_, std::ios::trunc) << text;
    std::filesystem::last_write_time(ini_, std::filesystem::file_time_type::clock::now() + std::chrono::seconds(++stamp_));
  }
  test::TempDir tmp_{"falare-suite"};  // removed when the test object goes, after TearDown
  std::filesystem::path dir_ = tmp_.path();
  std::string ini_;
  int stamp_ = 0;
};

TEST_F(SuiteSettingTest, AtExpansion) {
  struct Case {
    const char* pgm;
    const char* value;
    std::string expected;
  } cases[] = {
      {"c:\\falwin", "@\\som\\letras", "c:\\falwin\\som\\letras"},
      {"c:\\falwin", "@", "c:\\falwin"},
      {"c:\\falwin", "x@\\y", "xc:\\falwin\\y"},
      {"c:\\falwin", "sem arroba", "sem arroba"},
      {"", "@\\a", platform::StartupDirectory() + "\\a"},
      {"@\\loop", "@\\a", platform::StartupDirectory() + "\\a"},
  };
  for (const auto& c : cases) {
    Write(std::string("[FALARE]\nPGMFALARE=") + c.pgm + "\n[TESTE]\nVALOR=" + c.value + "\n");
    EXPECT_EQ(ReadSuiteSetting("TESTE", "VALOR"), c.expected) << c.value;
  }
}

TEST_F(SuiteSettingTest, SelfReferringProgramDirectoryEnds) {
  Write("[FALARE]\nPGMFALARE=a@\\b\nX=@\\c\n");
  std::string v = ReadSuiteSetting("", "X");  // empty section means FALARE
  EXPECT_EQ(v.rfind("a", 0), 0u);
  EXPECT_LE(v.size(), 255u);
}

TEST_F(SuiteSettingTest, LevelKeysNumbersAndYesNo) {
  Write("[SINTETIZADOR]\nDIFONES2=difones123\nCORTEFON2=12x\nSOBRAFON2=3z\nPAUSAPONTO2=300ms\n"
        "PAUSAVIRG2=abc\nPAUSADOISPONTOS2=90\nCORTAFALA2=sim\nRAPIDINHO2=nao\nINTERPAL2=40\n");
  SynthesizerSettings s = ReadSynthesizerSettings(2);
  EXPECT_EQ(s.database, "difones1");
  EXPECT_EQ(s.cut, 12);
  EXPECT_EQ(s.surplus, 0);
  EXPECT_EQ(s.wordGap, 40);
  EXPECT_EQ(s.pausePeriod, 250);
  EXPECT_EQ(s.pauseComma, 150);
  EXPECT_EQ(s.pauseColon, 90);
  EXPECT_TRUE(s.cutPeriods);
  EXPECT_FALSE(s.faster);
  SynthesizerSettings none = ReadSynthesizerSettings(3);
  EXPECT_EQ(none.database, "");
  EXPECT_EQ(none.pausePeriod, 250);

  for (const char* yes : {"sim", "1", "S"}) EXPECT_TRUE(SettingYes(yes)) << yes;
  for (const char* no : {"nao", "N", ""}) EXPECT_FALSE(SettingYes(no)) << no;
}

}  // namespace
}  // namespace falare

namespace falare {
namespace {

TEST(SuiteSettingLayers, UserFileLiesOverShippedDefaults) {
  namespace fs = std::filesystem;
  test::TempDir tmp("falare-layers");
  const fs::path dir = tmp.path();
  fs::create_directories(dir / "config" / "falare");
  fs::create_directories(dir / "data");
  std::ofstream(dir / "config" / "falare" / "FALARE.INI") << "[VIDEO]\nCORLETRA=14\n[SINTETIZADOR]\nCORTEFON3=7\n";
  std::ofstream(dir / "data" / "FALARE.INI") << "[SINTETIZADOR]\nDIFONES3=DIFX\nCORTEFON3=99\n";
  setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  setenv("FALARE_DATA", (dir / "data").c_str(), 1);
  platform::SetConfigFileOverride("");
  SynthesizerSettings s = ReadSynthesizerSettings(3);
  EXPECT_EQ(s.database, "DIFX");  // absent from the user's file: the shipped value
  EXPECT_EQ(s.cut, 7);            // the user's value wins
  EXPECT_EQ(ReadSuiteSetting("VIDEO", "CORLETRA"), "14");

  // A file named with --config lies over the shipped defaults too, alone (the user's own file
  // is not read).
  std::ofstream(dir / "outro.ini") << "[SINTETIZADOR]\nCORTEFON3=5\n";
  platform::SetConfigFileOverride((dir / "outro.ini").string());
  s = ReadSynthesizerSettings(3);
  EXPECT_EQ(s.database, "DIFX");
  EXPECT_EQ(s.cut, 5);
  EXPECT_EQ(ReadSuiteSetting("VIDEO", "CORLETRA"), "");
  platform::SetConfigFileOverride("");
  unsetenv("FALARE_DATA");
  unsetenv("XDG_CONFIG_HOME");
}

// The file may be in UTF-8 (as shipped on Linux) or in Windows-1252 (as on Windows and in older
// copies): valid UTF-8 is read as UTF-8, anything else byte for byte; values come out in
// Windows-1252 either way.
TEST_F(SuiteSettingTest, EitherEncodingReadsTheSameValue) {
  struct Case {
    const char* name;
    std::string file;
    std::string expected;
  } cases[] = {
      {"utf-8", "; padr\xC3\xA3o\n[TESTE]\nNOME=Jo\xC3\xA3o \xE2\x82\xAC\n", "Jo\xE3o \x80"},
      {"windows-1252", "; padr\xE3o\n[TESTE]\nNOME=Jo\xE3o \x80\n", "Jo\xE3o \x80"},
      // One byte that is not UTF-8 makes the whole file Windows-1252, even where a pair of
      // bytes would decode.
      {"mixed", "; padr\xE3o\n[TESTE]\nNOME=Jo\xC3\xA3o\n", "Jo\xC3\xA3o"},
  };
  for (const auto& c : cases) {
    Write(c.file);
    EXPECT_EQ(ReadSuiteSetting("TESTE", "NOME"), c.expected) << c.name;
  }
  Write("[T\xC3\x89STE]\nNOME=acento\n");
  EXPECT_EQ(ReadSuiteSetting("T\xC9STE", "NOME"), "acento");
}

}  // namespace
}  // namespace falare
