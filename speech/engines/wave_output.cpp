// Wave output: files, images and raw PCM go to the wave device through four slots of 65534
// bytes, in turn. Everything runs on the program's thread; the device's completion notices
// come back as console messages, which the console hands to WaveBlockDone while it dispatches.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "console/console.h"
#include "console/keyboard.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/wave_device.h"
#include "speech/engines/wave_output.h"
#include "speech/engines/wave_output_internal.h"

namespace falare {

bool WaveKeyStops = true;
bool WaveFaster = false;
bool WaveCutPeriods = false;
int QueuedBlocks = 0;

namespace {

struct Slot {
  std::uint8_t data[WaveSlotBytes];
  bool locked = false;  // handed to the device and not yet given back
};

// All of wave output's memory, allocated once and kept until the process ends.
struct WaveState {
  Slot slots[WaveSlotCount];
  std::uint8_t workBuffer[WaveSlotBytes];  // files are read through it
  std::uint8_t cutBuffer[WaveSlotBytes];   // a block whose periods are cut
  int lastSlot = 0;
  std::unique_ptr<platform::WaveDevice> handle;
  std::uint32_t rate = 11025;
  std::uint16_t bits = 8;
  std::uint16_t channels = 1;
};

WaveState& S() {
  static WaveState* state = new WaveState;
  return *state;
}

std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Get32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Chunk identifiers compare without regard to letter case.
bool SameId(const std::uint8_t* p, const char* id) {
  for (int i = 0; i < 4; ++i) {
    auto a = static_cast<unsigned char>(p[i]);
    auto b = static_cast<unsigned char>(id[i]);
    if (a >= 'a' && a <= 'z') a = static_cast<unsigned char>(a - 32);
    if (b >= 'a' && b <= 'z') b = static_cast<unsigned char>(b - 32);
    if (a != b) return false;
  }
  return true;
}

std::uint32_t BytesPerSecond() {
  return std::max<std::uint32_t>(1, S().rate * S().channels * (S().bits / 8u));
}

// Reads exactly n bytes through the work buffer (false on a short read). The first piece lands
// at the buffer's start; the rest of a chunk larger than the buffer passes through the space
// after its first 16 bytes, which keep the beginning of the chunk.
bool ReadThrough(std::FILE* f, std::uint64_t n) {
  std::uint8_t* buffer = S().workBuffer;
  std::size_t offset = 0;
  while (n > 0) {
    auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(n, WaveSlotBytes - offset));
    if (std::fread(buffer + offset, 1, piece, f) != piece) return false;
    n -= piece;
    offset = 16;
  }
  return true;
}

std::int32_t PlayFileData(std::FILE* f, std::uint32_t rate, std::uint16_t channels,
                          std::uint16_t bits) {
  std::uint8_t header[8];
  for (;;) {
    if (std::fread(header, 1, 8, f) != 8) return -1;
    std::uint32_t size = Get32(header + 4);
    if (SameId(header, "data")) {
      auto dataSize = static_cast<std::int32_t>(size);
      if (dataSize <= 0) return 0;
      auto remaining = static_cast<std::uint32_t>(dataSize);
      while (remaining > 0) {
        std::uint32_t piece = WavePieceSize(remaining);
        std::size_t got = std::fread(S().workBuffer, 1, piece, f);
        if (got == 0) return -1;
        std::int32_t r =
            PlayPcm(S().workBuffer, static_cast<std::uint32_t>(got), rate, channels, bits);
        if (r != 0) return r;
        if (WaveKeyStops && KeyWaiting()) return 0;
        remaining -= static_cast<std::uint32_t>(got);
      }
      return 0;
    }
    if (!ReadThrough(f, size)) return -1;
  }
}

const char* UnprepareErrorText(std::uint32_t result) {
  switch (result) {
    case platform::WaveErrInvalHandle: return "Specified device handle is invalid.";
    case platform::WaveErrNoDriver: return "No device driver is present.";
    case platform::WaveErrNoMem: return "Unable to allocate or lock memory.";
    case platform::WaveErrStillPlaying:
      return "The data block pointed to by the pwh parameter is still in queue";
    default: return nullptr;
  }
}

void ReleaseAllSlots() {
  for (Slot& s : S().slots) s.locked = false;
  QueuedBlocks = 0;
}

}  // namespace

bool FindWaveData(const std::uint8_t* image, std::size_t available, WaveData& out) {
  if (image == nullptr || available < 20) return false;
  if (!SameId(image, "RIFF") || !SameId(image + 12, "fmt ")) return false;
  const std::uint64_t end = std::min<std::uint64_t>(available, 8ull + Get32(image + 4));
  const std::uint32_t fmtSize = Get32(image + 16);
  if (fmtSize < 16 || 20ull + fmtSize > end) return false;
  out.channels = Get16(image + 22);
  out.rate = Get32(image + 24);
  out.bits = Get16(image + 34);
  std::uint64_t pos = 20ull + fmtSize;
  while (pos + 8 <= end) {
    const std::uint32_t size = Get32(image + pos + 4);
    if (SameId(image + pos, "data")) {
      out.data = image + pos + 8;
      out.size = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, end - (pos + 8)));
      return true;
    }
    pos += 8ull + size;
  }
  return false;
}

std::uint32_t WavePieceSize(std::uint32_t remaining) {
  // Never leave a last piece shorter than 256 bytes.
  if (remaining >= 65535 && remaining <= 65789) return 65278;
  return std::min<std::uint32_t>(remaining, WaveSlotBytes);
}

std::uint32_t CutPeriods(std::uint8_t* block, std::uint32_t length, std::uint16_t bits,
                         std::uint32_t rate) {
  if (bits == 16) {
    length /= 2;
    for (std::uint32_t i = 0; i < length; ++i) block[i] = block[2 * i + 1] ^ 0x80;
  }
  if (length < 1000) return length;
  const std::int64_t n = length;
  const std::int64_t start = rate == 11025 ? 200 : 800;
  const std::int64_t gap = rate == 11025 ? 80 : 320;
  const std::int64_t width = rate == 11025 ? 50 : 200;
  // First position of the largest sample in [a, b]; the window is cut at the block's end.
  auto peak = [&](std::int64_t a, std::int64_t b) {
    b = std::min(b, n - 1);
    a = std::min(a, b);
    std::int64_t best = a;
    for (std::int64_t i = a + 1; i <= b; ++i)
      if (block[i] > block[best]) best = i;
    return best;
  };
  std::int64_t read = peak(start, start + gap + width);
  std::int64_t out = read;
  bool moved = false;
  while (read < n - 2 * (gap + width)) {
    std::int64_t q = peak(read + gap, read + gap + width);
    std::int64_t r = peak(q + gap, q + gap + width);
    std::memmove(block + out, block + q, static_cast<std::size_t>(r - q + 1));
    out += r - q + 1;
    read = r;
    moved = true;
  }
  // The peak that ended the last period is already out; the tail runs to the first
  // near-silent sample.
  std::int64_t next = moved ? read + 1 : read;
  while (next < n && std::abs(static_cast<int>(block[next]) - 128) > 20) block[out++] = block[next++];
  return static_cast<std::uint32_t>(out);
}

bool QueueWaveBlock(const std::uint8_t* data, std::uint32_t length) {
  if (length == 0 || length > WaveSlotBytes) return false;
  for (int waits = 0; QueuedBlocks >= WaveSlotCount; ++waits) {
    if (waits >= 40) return false;
    PumpMessages();
    ConsoleDelay(50);
  }
  WaveState& s = S();
  if (!s.handle) return false;
  // Slots are used in turn; one still held (after a refused block) is passed over.
  int slot = 0;
  for (int k = 1; k <= WaveSlotCount && slot == 0; ++k) {
    int candidate = (s.lastSlot + k - 1) % WaveSlotCount + 1;
    if (!s.slots[candidate - 1].locked) slot = candidate;
  }
  if (slot == 0) return false;
  ++QueuedBlocks;
  s.lastSlot = slot;
  Slot& b = s.slots[slot - 1];
  b.locked = true;
  const bool mono8 = s.bits == 8 && s.channels == 1;
  if (length < 256) std::memset(b.data + length, s.bits == 8 ? 128 : 0, 256 - length);
  std::memcpy(b.data, data, length);
  if (mono8 && length != WaveSlotBytes) b.data[length - 1] = 128;
  if (s.handle->Write(b.data, std::max<std::uint32_t>(length, 256), slot) != 0) {
    b.locked = false;
    --QueuedBlocks;
    return false;
  }
  return true;
}

void WaveBlockDone(std::uint64_t wparam, std::int64_t lparam) {
  if (lparam == 0) return;
  WaveState& s = S();
  if (lparam < 1 || lparam > WaveSlotCount) return;
  // A notice of a device already closed: its slots were freed when it closed.
  if (!s.handle || wparam != s.handle->Serial()) return;
  std::uint32_t result = s.handle->Unprepare(lparam);
  if (result != 0) {
    if (const char* text = UnprepareErrorText(result)) std::cout << text << std::flush;
    std::string line;
    std::getline(std::cin, line);
    if (!std::cin) std::cin.clear();
  }
  s.slots[lparam - 1].locked = false;
  if (QueuedBlocks > 0) --QueuedBlocks;
}

std::int32_t OpenWaveDevice() {
  WaveState& s = S();
  if (s.handle) return 0;
  WaveDoneHandler = &WaveBlockDone;
  WaveDoneHandlerEnabled = true;
  const platform::WaveFormat format{s.rate, s.bits, s.channels};
  std::uint32_t result = 0;
  for (int attempt = 1;; ++attempt) {
    result = platform::WaveOutOpen(format, s.handle);
    if (result != platform::WaveErrAllocated || attempt >= 100) break;
    ConsoleDelay(100);
  }
  if (result != 0) s.handle.reset();
  return static_cast<std::int32_t>(result);
}

std::int32_t SelectWaveFormat(std::uint32_t rate, std::uint16_t bits, std::uint16_t channels) {
  WaveState& s = S();
  if (rate != s.rate || bits != s.bits || channels != s.channels) {
    // The sound already queued ends in its own format (or a key stops it).
    while (WavePlaying()) WaitMessage();
  }
  s.rate = rate;
  s.bits = bits;
  s.channels = channels;
  return OpenWaveDevice();
}

std::int32_t PlayPcm(const std::uint8_t* data, std::uint32_t bytes, std::uint32_t sampleRate,
                     std::uint16_t channels, std::uint16_t bitsPerSample) {
  std::uint32_t rate = sampleRate;
  if (WaveFaster) rate = static_cast<std::uint32_t>(static_cast<std::uint64_t>(rate) * 3 / 2);
  const bool cut = WaveCutPeriods && channels == 1;
  const std::uint16_t deviceBits = cut && bitsPerSample == 16 ? 8 : bitsPerSample;
  if (std::int32_t r = SelectWaveFormat(rate, deviceBits, channels))
    return static_cast<std::int16_t>(r);
  // A device that stops giving blocks back must not hold the program: after the time four
  // full blocks take and two seconds more, the sound is given up.
  const std::uint64_t patienceMs =
      static_cast<std::uint64_t>(WaveSlotCount) * WaveSlotBytes * 1000 / BytesPerSecond() + 2000;
  while (bytes > 0) {
    for (std::uint64_t waited = 0; QueuedBlocks >= WaveSlotCount; waited += 10) {
      if ((WaveKeyStops && KeyWaiting()) || waited > patienceMs) {
        StopWave();
        return 0;
      }
      ConsoleDelay(10);
    }
    if (WaveKeyStops && KeyWaiting()) {
      StopWave();
      return 0;
    }
    const std::uint32_t n = std::min(bytes, WaveSlotBytes);
    if (cut) {
      // The caller's sound is left as it is: the cut is made on a copy.
      std::memcpy(S().cutBuffer, data, n);
      QueueWaveBlock(S().cutBuffer, CutPeriods(S().cutBuffer, n, bitsPerSample, rate));
    } else {
      QueueWaveBlock(data, n);
    }
    data += n;
    bytes -= n;
  }
  return 0;
}

std::int32_t PlayWaveFile(const std::string& fileName) {
  if (WaveKeyStops && KeyWaiting()) return 0;
  const std::string path = Cp1252ToUtf8(platform::MapPath(fileName));
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return -1;
  std::int32_t result = -1;
  std::uint8_t* buffer = S().workBuffer;
  if (std::fread(buffer, 1, 12, f) == 12 && SameId(buffer, "RIFF") &&
      std::fread(buffer, 1, 8, f) == 8 && SameId(buffer, "fmt ")) {
    const std::uint32_t fmtSize = Get32(buffer + 4);
    // The format body is read through the work buffer; a body too short for the three fields
    // describes no sound.
    if (fmtSize >= 16 && ReadThrough(f, fmtSize)) {
      const std::uint16_t channels = Get16(buffer + 2);
      const std::uint32_t rate = Get32(buffer + 4);
      const std::uint16_t bits = Get16(buffer + 14);
      result = PlayFileData(f, rate, channels, bits);
    }
  }
  std::fclose(f);
  while (WavePlaying()) WaitMessage();
  return result;
}

void PlayWaveImage(const std::uint8_t* image) {
  WaveData w;
  if (!FindWaveData(image, SIZE_MAX, w)) return;
  PlayPcm(w.data, w.size, w.rate, w.channels, w.bits);
}

bool WavePlaying() {
  PumpMessages();
  if ((WaveKeyStops && KeyWaiting()) || QueuedBlocks == 0) StopWave();
  return QueuedBlocks > 0;
}

void StopWave() {
  WaveState& s = S();
  if (s.handle) {
    if (QueuedBlocks > 0) s.handle->Reset();
    PumpMessages();
    s.handle->Close();
    PumpMessages();
    s.handle.reset();
  }
  // Blocks of a closed device never come back: their slots are free.
  ReleaseAllSlots();
}

bool WaveDeviceIsOpen() { return S().handle != nullptr; }
std::uint32_t CurrentWaveRate() { return S().rate; }
std::uint16_t CurrentWaveBits() { return S().bits; }
std::uint16_t CurrentWaveChannels() { return S().channels; }

void ResetWaveOutputForTests() {
  WaveState& s = S();
  if (s.handle) {
    s.handle->Reset();
    s.handle->Close();
    s.handle.reset();
  }
  ReleaseAllSlots();
  s.lastSlot = 0;
  s.rate = 11025;
  s.bits = 8;
  s.channels = 1;
  WaveKeyStops = true;
  WaveFaster = false;
  WaveCutPeriods = false;
}

}  // namespace falare
