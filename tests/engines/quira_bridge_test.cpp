#include "speech/engines/quira_bridge.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "console/console.h"
#include "console/keyboard.h"
#include "platform/paths.h"
#include "platform/wave_device.h"
#include "speech/quira/quira.h"
#include "tests/support/temp_dir.h"

namespace falare {
namespace {

TEST(QuiraBridge, Factors) {
  struct Case {
    int speedOrPitch;
    double pitch, duration;
  } cases[] = {{0, 1.0, 0.8}, {3, 14.0 / 11, 0.6}, {12, 23.0 / 11, 0.0}, {-11, 0.0, 0.8 + 11.0 / 15}};
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(QuiraPitchFactor(c.speedOrPitch), c.pitch) << c.speedOrPitch;
    EXPECT_NEAR(QuiraDurationFactor(c.speedOrPitch), c.duration, 1e-12) << c.speedOrPitch;
  }
}

class BridgeSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetConfigFileOverride((dir_ / "FALARE.INI").string());
    setenv("FALARE_REGISTRY", (dir_ / "registro.ini").c_str(), 1);
    setenv("FALARE_MBROLA_DIRS", (dir_ / "nenhum").c_str(), 1);
  }
  void TearDown() override {
    platform::SetConfigFileOverride("");
    unsetenv("FALARE_REGISTRY");
    unsetenv("FALARE_MBROLA_DIRS");
  }
  void Ini(const std::string& text) { std::ofstream(dir_ / "FALARE.INI", std::ios::trunc) << text; }
  test::TempDir tmp_{"falare-bridge"};  // removed when the test object goes, after TearDown
  std::filesystem::path dir_ = tmp_.path();
};

TEST_F(BridgeSettingsTest, DefaultsUseTheDataRoot) {
  Ini("");
  QuiraBridgeSettings s = ReadQuiraBridgeSettings();
  EXPECT_EQ(s.database, "br4");
  EXPECT_EQ(s.base, "portug");
  EXPECT_EQ(s.File(".nrl"), platform::DataRoot() + "/quira/portug.nrl");
}

TEST_F(BridgeSettingsTest, KeysAndRegistryDirectory) {
  Ini("[QUIRATTS]\nMBROLA_DB=br1\nDIR=/opt/quira\nBASE=outro\n");
  QuiraBridgeSettings s = ReadQuiraBridgeSettings();
  EXPECT_EQ(s.database, "br1");
  EXPECT_EQ(s.File(".pro"), "/opt/quira/outro.pro");

  // A registry value naming the database file gives its directory when the data is there.
  std::filesystem::create_directories(dir_ / "voz");
  std::ofstream(dir_ / "voz" / "portug.nrl") << "";
  std::ofstream(dir_ / "registro.ini") << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TCTS\\Mbrola\\databases\\BR4]\n@=\""
                                        << (dir_ / "voz").string() << "/br4\"\n";
  Ini("");
  EXPECT_EQ(ReadQuiraBridgeSettings().File(".exc"), (dir_ / "voz" / "portug.exc").string());
}

}  // namespace
}  // namespace falare


namespace falare {
namespace {

// Kind 3 end to end on the real engine: a waiting key silences it, the busy test answers false,
// and the key stays for its reader.
TEST(QuiraBridge, KeyWaitingSilencesAndStays) {
  setenv("FALARE_DATA", FALARE_BINARY_DIR "/share/falare", 1);
  platform::SetConfigFileOverride(FALARE_BINARY_DIR "/no-such.ini");
  platform::SetWaveDeviceChoice("null");
  ResetConsoleForTests();
  SetConsoleDevice(platform::MakeHeadlessConsole({}));
  OpenConsole();
  auto bridge = MakeQuiraBridge();
  ASSERT_TRUE(bridge->Start(0, 0, 0)) << QuiraLastError();
  bridge->Speak("O volume do alto-falante esquerdo está em quarenta por cento, e o direito em cinquenta.");
  EXPECT_TRUE(bridge->Busy(false));  // the sound plays on (the null device is paced)
  PostToConsole(platform::MsgChar, 'x');
  EXPECT_FALSE(bridge->Busy(false));
  ASSERT_TRUE(KeyWaiting());
  EXPECT_EQ(GetKey(), 'x');
  bridge->End();
  ResetConsoleForTests();
  platform::SetConfigFileOverride("");
  unsetenv("FALARE_DATA");
}

}  // namespace
}  // namespace falare
