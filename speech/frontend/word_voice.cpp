#include "speech/frontend/word_voice.h"

#include "platform/profile.h"

namespace falare {

std::string LettersDirectory;
std::string DiphoneDatabase = "DIFONES2";

namespace {

// The voice of a program without the diphone voice: word runs reach the speech log (written
// by the front-end for every voice) and make no sound.
class SpeechLogVoice final : public WordVoice {
 public:
  std::int32_t Start() override {
    ReadLettersDirectory();
    return 0;
  }
  void End() override {}
  void SetTuning(std::int32_t, std::int32_t, std::int32_t) override {}
  void SpeakWords(std::string_view) override {}
};

std::unique_ptr<WordVoice>& Installed() {
  static std::unique_ptr<WordVoice> voice = MakeSpeechLogVoice();
  return voice;
}

}  // namespace

void ReadLettersDirectory() {
  LettersDirectory = platform::ReadProfileString(platform::BareIniPath(), "TRADUTOR", "dirLetras",
                                                 "c:\\falwin\\som\\letras", 79);
  if (LettersDirectory.empty() || (LettersDirectory.back() != '\\' && LettersDirectory.back() != '/'))
    LettersDirectory += '\\';
}

WordVoice& OwnVoice() { return *Installed(); }

void SetWordVoice(std::unique_ptr<WordVoice> voice) {
  Installed() = voice ? std::move(voice) : MakeSpeechLogVoice();
}

std::unique_ptr<WordVoice> MakeSpeechLogVoice() { return std::make_unique<SpeechLogVoice>(); }

void ResetWordVoiceForTests() {
  SetWordVoice(nullptr);
  LettersDirectory.clear();
  DiphoneDatabase = "DIFONES2";
}

}  // namespace falare
