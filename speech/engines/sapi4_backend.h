// The SAPI 4 style engine (every engine kind but 3, 5 and 54): Speech Dispatcher's output
// modules are the engine modes, picked by number (the last one when the number is larger than
// their count). Speed and pitch are set only when not 0. Texts go out trimmed, asynchronously;
// the counts of texts pending and of audio running follow the daemon's notices, and a stop
// resets the audio.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "speech/engines/sapi5_backend.h"
#include "speech/frontend/external_engine.h"

namespace falare {

// 0-based mode for a voice number: 0 counts as 1, numbers past the end take the last mode;
// nullopt when there is no mode to take (no modes, or a negative number).
std::optional<int> ChooseSapi4Mode(std::int32_t voice, int count);

// The text as it goes to the engine: blanks and control characters trimmed from both ends, a
// lone digit followed by "." , at most 63999 bytes; nullopt when nothing is left.
std::optional<std::string> PrepareSapi4Text(std::string_view text);

// A SAPI 4 speed (words per minute, 170 the usual) and pitch (Hz, 100 the usual) as Speech
// Dispatcher's -100..100.
int Sapi4SpeedToRate(std::int32_t wordsPerMinute);
int Sapi4PitchToPitch(std::int32_t hertz);

std::unique_ptr<EngineBackend> MakeSapi4Backend(SpeechDispatcherOpener open = OpenSystemSpeechDispatcher);

}  // namespace falare
