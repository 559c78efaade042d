// Front-end core. The own voice, recorded files and external engines are wired in step by
// step; until a voice exists, spoken items reach the speech log only.
#include "speech/frontend/speech.h"

#include <iostream>

#include "console/console.h"
#include "console/keyboard.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "speech/frontend/speech_config.h"
#include "speech/frontend/speech_log.h"

namespace falare {

std::string MessageDirectory;
std::string LetterKeysDirectory;
bool EngineActive = false;
bool UtterancePending = true;
bool StopRequested = false;
std::int32_t PausePeriod = 250, PauseComma = 150, PauseColon = 200;

void InitSpeech(int speedLevel, std::string_view messageDirectory) {
  MessageDirectory = std::string(messageDirectory);
  if (!MessageDirectory.empty() && MessageDirectory.back() != '\\') MessageDirectory += '\\';
  LetterKeysDirectory = platform::ReadProfileString(platform::BareIniPath(), "TRADUTOR", "DIRLETRAS",
                                                    "c:\\falwin\\som\\letras\\");
  if (LetterKeysDirectory.empty() || LetterKeysDirectory.back() != '\\') LetterKeysDirectory += '\\';
}

void EndSpeech() {}

void SpeakText(std::string_view text) { LogSpeech("text", text); }

void WriteAndSpeak(std::string_view text) {
  std::cout << text << std::flush;
  SpeakText(text);
}

void WriteLineAndSpeak(std::string_view text) {
  WriteAndSpeak(text);
  std::cout << '\n' << std::flush;
}

std::string MessageFileName(std::string_view key) {
  std::string dir = !key.empty() && key[0] == '_' ? LetterKeysDirectory : MessageDirectory;
  return platform::MapPath(dir + std::string(key) + ".wav");
}

bool MessageFileExists(std::string_view key) { return platform::FileExists(MessageFileName(key)); }

void PlayMessageFile(std::string_view key) { LogSpeech("file", std::string(key) + ".wav"); }

bool SpeechActive() {
  if (KeyWaiting()) {
    StopSpeech();
    return false;
  }
  return false;
}

void StopSpeech() { StopRequested = true; }

}  // namespace falare
