// Wave output: the only road to the sound device. Plays RIFF/WAVE files and images and raw
// PCM through four 65534-byte slots; completion notices come back through the console's
// message queue. Owns the rules by which the whole system reads RIFF/WAVE data.
#pragma once
#include <cstdint>
#include <string>

namespace falare {

// Settings other modules set directly (defaults: true, false, false).
extern bool WaveKeyStops;
extern bool WaveFaster;
extern bool WaveCutPeriods;
// Blocks handed to the device and not yet given back (0..4).
extern int QueuedBlocks;

// Plays a RIFF/WAVE file to its end or until stopped: 0, -1 (unreadable) or a device error code.
std::int32_t PlayWaveFile(const std::string& fileName);
// Queues a RIFF/WAVE image; returns when its last block is queued.
void PlayWaveImage(const std::uint8_t* image);
// Queues raw PCM; 0 or the device error code of opening.
std::int32_t PlayPcm(const std::uint8_t* data, std::uint32_t bytes, std::uint32_t sampleRate,
                     std::uint16_t channels, std::uint16_t bitsPerSample);
// Dispatches messages, applies the stop-on-key rule, closes the idle device; true while blocks
// are queued.
bool WavePlaying();
void StopWave();

}  // namespace falare
