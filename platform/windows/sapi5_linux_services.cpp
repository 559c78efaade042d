// Speech Dispatcher and espeak-ng (speech_service.h) are Linux services. On Windows the engine
// kinds go to the SAPI voices (sapi_voices.h) before the backends that use these are ever made;
// should one be made all the same, it finds no such service and its start fails, so the
// program keeps its own voice.
#include "platform/speech_service.h"

namespace falare::platform {

std::unique_ptr<SpeechDispatcherSession> OpenSpeechDispatcher(const std::string&, std::function<void()>,
                                                              std::string* error) {
  if (error) *error = "Speech Dispatcher is not available on Windows";
  return nullptr;
}

bool EspeakOpen() { return false; }
void EspeakClose() {}
std::vector<SystemVoice> EspeakVoices(const std::string&) { return {}; }
bool EspeakSetVoice(const std::string&) { return false; }
void EspeakSetRate(int) {}
void EspeakSetPitch(int) {}
int EspeakSampleRate() { return 0; }
bool EspeakSynthesize(const std::string&, const SampleSink&) { return false; }

}  // namespace falare::platform
