// Audio delivery of the Portuguese engine: MBROLA input lines go to the synthesizer, its
// samples come back and go to the wave output as they come (a first image of 128 ms, then
// images twice as long each time, up to half a second) or to the output WAV file.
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

// The largest data part a WAV file can describe: its RIFF size (data + 36) is 32 bits.
inline constexpr std::uint64_t kMaxWaveData = 0xFFFFFFFFull - 36 - 1;  // even: whole samples

// Sends the lines to the synthesizer and delivers its samples: appended to `outputFile` when
// given (file mode), else played through the wave output. At most `room` bytes are appended;
// the samples beyond are refused (the file stays a valid WAV file). False when the synthesizer
// reported an error, a file write failed or samples were refused.
bool SynthesizeLines(const std::vector<std::string>& lines, std::FILE* outputFile,
                     std::uint64_t room = kMaxWaveData);
// Whether the last SynthesizeLines refused samples because the WAV file was full.
bool SynthesisReachedWaveLimit();

// Room left in the output WAV file `name` (open as `file`, header included) before its sizes
// would overflow; the file's position is moved to its end, where the samples are appended.
std::uint64_t WaveFileRoom(std::FILE* file, const std::string& name);
// Writes the final sizes into the header of the output WAV file and closes it. False when
// the header could not be written.
bool FinishWaveFile(std::FILE* file, const std::string& name);

}  // namespace falare
