#include "speech/frontend/touch_tones.h"

#include "console/keyboard.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "speech/engines/wave_output.h"
#include "speech/frontend/speech.h"
#include "speech/frontend/speech_log.h"
#include "speech/frontend/word_voice.h"

namespace falare {

std::string DtmfFileName(char key) {
  if (key >= 'a' && key <= 'z') key = static_cast<char>(key - 32);
  if (!((key >= '0' && key <= '9') || key == '#' || key == '*')) return {};
  const std::string& dir = LettersDirectory.empty() ? LetterKeysDirectory : LettersDirectory;
  return dir + "dtmf_" + (key == '*' ? 'X' : key) + ".wav";
}

void PlayDtmf(std::string_view text) {
  const bool faster = WaveFaster;
  WaveFaster = false;
  for (char c : text) {
    std::string file = DtmfFileName(c);
    if (!file.empty()) {
      // Logged like every recorded file: by name, and only when it is there to be played.
      if (platform::FileExists(Cp1252ToUtf8(platform::MapPath(file))))
        LogSpeech("file", file.substr(file.size() - 10));
      PlayWaveFile(file);
      while (SpeechActive()) WaitMessage();
      ConsoleDelay(100);
    } else if (c == ',') {
      ConsoleDelay(1000);
    }
  }
  WaveFaster = faster;
}

}  // namespace falare
