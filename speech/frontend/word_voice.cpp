#include "speech/frontend/word_voice.h"

#include "platform/profile.h"
#include "speech/frontend/speech_log.h"

namespace falare {

std::string LettersDirectory;
std::string DiphoneDatabase = "DIFONES2";

namespace {

class SpeechLogVoice final : public WordVoice {
 public:
  std::int32_t Start() override {
    ReadLettersDirectory();
    return 0;
  }
  void End() override {}
  void SetTuning(std::int32_t, std::int32_t, std::int32_t) override {}
  void SpeakWords(std::string_view words) override {
    std::size_t first = words.find_first_not_of(' ');
    if (first == std::string_view::npos) return;  // blanks alone sound as nothing
    std::size_t last = words.find_last_not_of(' ');
    LogSpeech("text", words.substr(first, last - first + 1));
  }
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
