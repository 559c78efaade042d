// Linux has no SAPI: the engine kinds are served by Speech Dispatcher and espeak-ng
// (speech_service.h), which the engine backends reach directly.
#include "platform/sapi_voices.h"

namespace falare::platform {

std::unique_ptr<SapiVoice> MakeSapiVoice(std::int32_t, VoiceHost) { return nullptr; }

}  // namespace falare::platform
