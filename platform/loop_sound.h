// A sound image (RIFF/WAVE in memory) played in a loop until stopped, asynchronously:
// the console's signal tones. Never blocks the caller.
#pragma once
#include <cstdint>
#include <vector>

namespace falare::platform {

void PlayLoopingSound(std::vector<std::uint8_t> waveImage);
void StopLoopingSound();

}  // namespace falare::platform
