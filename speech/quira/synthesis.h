// Audio delivery of the Portuguese engine: MBROLA input lines go to the synthesizer, its
// samples come back and go to the wave output (in images of less than half a second) or to
// the output WAV file.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace falare {

inline constexpr int kSampleBufferSamples = 16000;
inline constexpr int kWaveHeaderBytes = 44;

// The canonical 44-byte PCM RIFF/WAVE header.
void BuildWaveHeader(std::uint8_t* header, std::uint32_t samplesPerSecond,
                     std::uint16_t bitsPerSample, std::uint32_t dataSize, std::uint16_t channels);

// Sends the lines to the synthesizer and delivers its samples: appended to `outputFile` when
// given (file mode), else played through the wave output. False when the synthesizer
// reported an error or a file write failed.
bool SynthesizeLines(const std::vector<std::string>& lines, std::FILE* outputFile);

}  // namespace falare
