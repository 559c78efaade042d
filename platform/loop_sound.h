// A sound image (RIFF/WAVE in memory) played in a loop until stopped, asynchronously:
// the console's signal tones. Never blocks the caller.
#pragma once
#include <cstdint>
#include <vector>

namespace falare::platform {

void PlayLoopingSound(std::vector<std::uint8_t> waveImage);
void StopLoopingSound();

// Ends the looping sound and any thread that plays it, waiting until they are gone; the end of
// the process calls it before the remaining wave devices are closed. A later request starts
// afresh.
void EndLoopingSounds();

}  // namespace falare::platform
