// The Windows SAPI 5 voice (platform/sapi_voices.h) and the pieces its tests reach.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>

#include "platform/sapi_voices.h"

namespace falare::platform {

// The two voice classes: engine kind 5 and engine kind 54.
extern const GUID kSapi5VoiceClass;
extern const GUID kSapi5SecondVoiceClass;

// Joins the calling thread to a single-threaded COM apartment, once per thread.
void EnsureComForThread();

// The token (0-based) and rate for a voice number: a number outside 1..count takes the first
// voice and rate 0.
struct Sapi5Choice {
  long index = 0;
  long speed = 0;
};
Sapi5Choice ChooseSapi5Token(std::int32_t voice, std::int32_t speed, long count);

// A voice of the given COM class.
std::unique_ptr<SapiVoice> MakeSapi5Voice(const GUID& voiceClass, VoiceHost host);

}  // namespace falare::platform
