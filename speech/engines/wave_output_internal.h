// Wave output's inner operations, open to tests and to the benchmark.
#pragma once
#include <cstddef>
#include <cstdint>

#include "speech/engines/wave_output.h"

namespace falare {

inline constexpr std::uint32_t WaveSlotBytes = 65534;
inline constexpr int WaveSlotCount = 4;

// Where the sound of a RIFF/WAVE image is and how it is to be played.
struct WaveData {
  std::uint32_t rate = 0;
  std::uint16_t channels = 0;
  std::uint16_t bits = 0;
  const std::uint8_t* data = nullptr;
  std::uint32_t size = 0;
};

// Locates format and data in an image. The walk never passes the end the RIFF size gives, nor
// `available` bytes; a data chunk that claims more is cut there. False when the image breaks the
// rules (no "RIFF", no "fmt " at byte 12, a format body under 16 bytes, no "data").
bool FindWaveData(const std::uint8_t* image, std::size_t available, WaveData& out);

// Size of the next piece read from a file when `remaining` data bytes are left.
std::uint32_t WavePieceSize(std::uint32_t remaining);

// Drops every other pitch period of a mono block in place (16-bit sound is first reduced to
// 8-bit); gives the new length in bytes.
std::uint32_t CutPeriods(std::uint8_t* block, std::uint32_t length, std::uint16_t bits,
                         std::uint32_t rate);

bool QueueWaveBlock(const std::uint8_t* data, std::uint32_t length);
void WaveBlockDone(std::uint64_t wparam, std::int64_t lparam);
std::int32_t SelectWaveFormat(std::uint32_t rate, std::uint16_t bits, std::uint16_t channels);
std::int32_t OpenWaveDevice();

bool WaveDeviceIsOpen();
std::uint32_t CurrentWaveRate();
std::uint16_t CurrentWaveBits();
std::uint16_t CurrentWaveChannels();

// Closes the device and returns every setting and counter to its start-up value.
void ResetWaveOutputForTests();

}  // namespace falare
