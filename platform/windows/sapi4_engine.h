// The Windows SAPI 4 engine (platform/sapi_voices.h): an engine mode picked by number, the
// multimedia audio destination, two notification sinks that count text buffers and follow the
// audio, and asynchronous text.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/sapi_voices.h"

namespace falare::platform {

std::unique_ptr<SapiVoice> MakeSapi4Engine(VoiceHost host);

// The text as the engine gets it: blanks and control characters trimmed from both ends, a lone
// digit followed by ".", cut to fit a 64000-byte buffer with its terminating zero; nullopt when
// nothing is left.
std::optional<std::string> Sapi4Text(std::string_view text);

}  // namespace falare::platform
