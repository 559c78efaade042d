#include "speech/quira/synthesis.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/mbrola.h"
#include "speech/engines/wave_output.h"

namespace falare {
namespace {

constexpr std::uint32_t kSampleRate = 16000;
// The first image of a text is played as soon as it holds 128 ms: the mbrola program hands
// out its samples in pieces of this size as it makes them (its output buffer), so the first
// sound waits for no more than the first piece. Each later image is twice as long as the one
// before, up to half a second, so that the four slots of the wave output hold more and more
// sound ahead of the speaker: a program held up by a busy machine finds the device still fed.
constexpr std::size_t kFirstImageBytes = 4096;
constexpr std::size_t kImageLimit = 16000;  // bytes: the longest image

std::int16_t SampleBuffer[kSampleBufferSamples];
bool gReachedWaveLimit = false;
std::uint8_t PlaybackImage[kWaveHeaderBytes + kSampleBufferSamples * 2];

void Put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void PlayImage(std::size_t fill) {
  BuildWaveHeader(PlaybackImage, kSampleRate, 16, static_cast<std::uint32_t>(fill), 1);
  PlayWaveImage(PlaybackImage);
}

// Samples as little-endian bytes, whatever the machine's order.
const std::uint8_t* SampleBytes(int count) {
  static std::uint8_t bytes[kSampleBufferSamples * 2];
  for (int i = 0; i < count; ++i) Put16(bytes + 2 * i, static_cast<std::uint16_t>(SampleBuffer[i]));
  return bytes;
}

}  // namespace

void BuildWaveHeader(std::uint8_t* h, std::uint32_t samplesPerSecond, std::uint16_t bitsPerSample,
                     std::uint32_t dataSize, std::uint16_t channels) {
  std::uint16_t blockAlign = static_cast<std::uint16_t>(channels * (bitsPerSample / 8));
  std::memcpy(h, "RIFF", 4);
  Put32(h + 4, dataSize + 36);
  std::memcpy(h + 8, "WAVE", 4);
  std::memcpy(h + 12, "fmt ", 4);
  Put32(h + 16, 16);
  Put16(h + 20, 1);
  Put16(h + 22, channels);
  Put32(h + 24, samplesPerSecond);
  Put32(h + 28, samplesPerSecond * blockAlign);
  Put16(h + 32, blockAlign);
  Put16(h + 34, bitsPerSample);
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, dataSize);
}

bool SynthesisReachedWaveLimit() { return gReachedWaveLimit; }

std::uint64_t WaveFileRoom(std::FILE* file, const std::string& name) {
  std::fflush(file);
  std::fseek(file, 0, SEEK_END);
  std::error_code ec;
  const std::uint64_t size = std::filesystem::file_size(name, ec);
  if (ec) return kMaxWaveData;  // unknown: the writes themselves will tell
  const std::uint64_t limit = kWaveHeaderBytes + kMaxWaveData;
  return size < limit ? limit - size : 0;
}

bool FinishWaveFile(std::FILE* file, const std::string& name) {
  bool ok = std::fflush(file) == 0;
  std::error_code ec;
  const std::uint64_t size = std::filesystem::file_size(name, ec);
  if (!ec && size >= kWaveHeaderBytes) {
    std::uint64_t data = size - kWaveHeaderBytes;
    if (data > kMaxWaveData) data = kMaxWaveData;
    std::uint8_t header[kWaveHeaderBytes];
    BuildWaveHeader(header, kSampleRate, 16, static_cast<std::uint32_t>(data), 1);
    ok = std::fseek(file, 0, SEEK_SET) == 0 &&
         std::fwrite(header, 1, sizeof header, file) == sizeof header && ok;
  } else {
    ok = false;
  }
  return std::fclose(file) == 0 && ok;
}

bool SynthesizeLines(const std::vector<std::string>& lines, std::FILE* outputFile,
                     std::uint64_t room) {
  using namespace platform;
  bool result = true;
  gReachedWaveLimit = false;
  reset_MBR();
  std::size_t fill = 0;
  std::size_t imageBytes = kFirstImageBytes;  // the size at which the image being filled is played
  std::uint8_t* data = PlaybackImage + kWaveHeaderBytes;
  const std::size_t n = lines.size();
  for (std::size_t i = 0; i < n; ++i) {
    const bool last = i + 1 == n;
    if (lines[i].empty() && !last) continue;
    std::string line = lines[i] + "\r\n";
    write_MBR(line.c_str());
    if (lastError_MBR() != 0) {
      reset_MBR();
      result = false;
    }
    if (last) flush_MBR();
    std::size_t got = static_cast<std::size_t>(read_MBR(SampleBuffer, kSampleBufferSamples)) * 2;
    while (got > 0) {
      const std::uint8_t* bytes = SampleBytes(static_cast<int>(got / 2));
      if (outputFile) {
        // A WAV file cannot describe more than 4 GB: samples beyond are refused.
        std::size_t take = got;
        if (take > room) {
          take = static_cast<std::size_t>(room) & ~std::size_t{1};
          gReachedWaveLimit = true;
          result = false;
        }
        if (take > 0 && std::fwrite(bytes, 1, take, outputFile) != take) result = false;
        room -= take;
      } else {
        // A read may fill several images: each is played as soon as it is full.
        for (std::size_t taken = 0; taken < got;) {
          const std::size_t piece = std::min(got - taken, imageBytes - fill);
          std::memcpy(data + fill, bytes + taken, piece);
          fill += piece;
          taken += piece;
          if (fill == imageBytes) {
            PlayImage(fill);
            fill = 0;
            imageBytes = std::min(imageBytes * 2, kImageLimit);
          }
        }
      }
      got = static_cast<std::size_t>(read_MBR(SampleBuffer, kSampleBufferSamples)) * 2;
    }
    // A synthesizer that failed while its samples were awaited.
    if (lastError_MBR() != 0) {
      reset_MBR();
      result = false;
    }
  }
  if (!outputFile && fill > 0) {
    if (fill < 256) {
      std::memset(data + fill, 0, 256 - fill);
      fill = 256;
    }
    PlayImage(fill);
  }
  if (outputFile && std::fflush(outputFile) != 0) result = false;
  return result;
}

}  // namespace falare
