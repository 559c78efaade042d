// The whole road of a configured SAPI 5 voice that cannot speak (Wine's voice answers E_NOTIMPL):
// the front-end's start leaves the engine off and its own voice speaks the texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/keyboard.h"
#include "platform/console_device.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/wave_device.h"
#include "speech/engines/engine_backends.h"
#include "speech/engines/wave_output_internal.h"
#include "speech/frontend/external_engine.h"
#include "speech/frontend/speech.h"
#include "speech/frontend/word_voice.h"

namespace falare {
namespace {

namespace fs = std::filesystem;

// The own voice's place, taken by one that only notes the words it is given.
struct NotingVoice : WordVoice {
  explicit NotingVoice(std::vector<std::string>* w) : words(w) {}
  std::int32_t Start() override { return 0; }
  void End() override {}
  void SetTuning(std::int32_t, std::int32_t, std::int32_t) override {}
  void SpeakWords(std::string_view w, bool) override { words->emplace_back(w); }
  std::vector<std::string>* words;
};

TEST(VoicesFallback, ASapi5VoiceThatCannotSpeakLeavesTheOwnVoiceSpeaking) {
  const fs::path dir = fs::temp_directory_path() / "falare_voices_fallback";
  fs::create_directories(dir);
  const fs::path ini = dir / "FALARE.INI";
  std::ofstream(ini) << "[TRADUTOR]\r\nSAPI=Sim\r\n[SERVFALA]\r\nVOZ=1\r\nVELOCIDADE=0\r\nTOM=0\r\nTIPOSAPI=5\r\n";
  platform::SetConfigFileOverride(ini.string());
  ResetConsoleForTests();
  SetConsoleDevice(platform::MakeHeadlessConsole({}));
  ResetKeyboardForTests();
  ASSERT_TRUE(platform::SetWaveDeviceChoice("null"));
  ResetWaveOutputForTests();
  ResetSpeechForTests();
  ResetEngineForTests();
  InstallEngineBackends();
  std::vector<std::string> words;
  SetWordVoice(std::make_unique<NotingVoice>(&words));

  InitSpeech(1, dir.string());
  EXPECT_FALSE(EngineActive);
  EXPECT_EQ(EngineKind, 5);
  // The own voice first says that the chosen voice did not start; then the words reach it (with
  // the blank the front-end puts after every text).
  SpeakText("Mixer fechado");
  EXPECT_EQ(words, (std::vector<std::string>{Utf8ToCp1252("A voz externa não começou e fala a voz própria "),
                                              "Mixer fechado "}));
  EndSpeech();

  SetWordVoice(nullptr);
  ResetSpeechForTests();
  ResetEngineForTests();
  ResetConsoleForTests();
  platform::SetConfigFileOverride("");
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace falare
