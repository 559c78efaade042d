// The SAPI 5 style voices (engine kinds 5 and 54): a voice chosen by number among the system's
// voices, an asynchronous speak, a busy test answered from the end-of-speech notice with a
// 20 ms wait, and a stop that purges everything queued. Kind 5 speaks through Speech
// Dispatcher, kind 54 through espeak-ng with the sound going out through wave output. The
// voices offered are the Portuguese ones, the Brazilian voices first.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/speech_service.h"
#include "speech/frontend/external_engine.h"

namespace falare {

// Voice number (1-based) and speed as the voice gets them: a number outside 1..count takes the
// first voice and speed 0.
struct Sapi5VoiceChoice {
  int index = 0;  // 0-based
  std::int32_t speed = 0;
};
Sapi5VoiceChoice ChooseSapi5Voice(std::int32_t voice, std::int32_t speed, int count);

// A SAPI 5 rate (-10..10) as Speech Dispatcher's rate (-100..100) and as espeak-ng's words per
// minute (175 at 0, three times faster or slower at the ends, within 80..450).
int SpeechDispatcherRate(std::int32_t sapiRate);
int EspeakWordsPerMinute(std::int32_t sapiRate);

// Opens the Speech Dispatcher session a backend speaks through (tests give their own).
using SpeechDispatcherOpener = std::function<std::unique_ptr<platform::SpeechDispatcherSession>()>;
// The real one: the daemon of SPEECHD_ADDRESS, whose notices wake the console's wait.
std::unique_ptr<platform::SpeechDispatcherSession> OpenSystemSpeechDispatcher();

std::unique_ptr<EngineBackend> MakeSapi5SpeechDispatcherBackend(
    SpeechDispatcherOpener open = OpenSystemSpeechDispatcher);
std::unique_ptr<EngineBackend> MakeSapi5EspeakBackend();

}  // namespace falare
