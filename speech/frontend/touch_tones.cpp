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

// Each tone whole (neither faster nor cut short), until a key: the key stops the tone playing
// and the ones after it. The log names each tone that began and marks one a key stopped.
void PlayDtmf(std::string_view text) {
  const bool faster = WaveFaster, cut = WaveCutPeriods;
  WaveFaster = false;
  WaveCutPeriods = false;
  for (char c : text) {
    if (KeyWaiting()) break;
    std::string file = DtmfFileName(c);
    if (!file.empty()) {
      const bool there = platform::FileExists(Cp1252ToUtf8(platform::MapPath(file)));
      const std::string name = file.substr(file.size() - 10);
      if (there) LogSpeech("file", name);
      PlayWaveFile(file);
      while (SpeechActive()) WaitMessage();
      if (KeyWaiting()) {
        StopSpeech();
        if (there) LogSpeech("stopped", name);
        break;
      }
      PauseUnlessKey(100);
    } else if (c == ',') {
      PauseUnlessKey(1000);
    }
  }
  WaveFaster = faster;
  WaveCutPeriods = cut;
}

}  // namespace falare
