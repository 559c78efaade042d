// Looping sounds (the console's signal tones) on a device of their own. Requests are handed to
// a worker thread, so that the caller never waits for a device to open or close; the newest
// request wins.
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/loop_sound.h"
#include "platform/wave_device.h"

namespace falare::platform {

namespace {

bool SameId(const std::uint8_t* p, const char* id) {
  for (int i = 0; i < 4; ++i) {
    auto a = static_cast<unsigned char>(p[i]);
    auto b = static_cast<unsigned char>(id[i]);
    if (a >= 'a' && a <= 'z') a -= 32;
    if (b >= 'a' && b <= 'z') b -= 32;
    if (a != b) return false;
  }
  return true;
}

std::uint32_t Get32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// The RIFF/WAVE rules of wave output, bounded by the image and by its RIFF size.
bool LocateSound(const std::vector<std::uint8_t>& img, WaveFormat& format, std::size_t& offset,
                 std::size_t& length) {
  if (img.size() < 20 || !SameId(&img[0], "RIFF") || !SameId(&img[12], "fmt ")) return false;
  std::size_t end = std::min<std::uint64_t>(img.size(), 8ull + Get32(&img[4]));
  std::uint32_t fmtSize = Get32(&img[16]);
  if (fmtSize < 16 || 20ull + fmtSize > end) return false;
  format.channels = Get16(&img[22]);
  format.rate = Get32(&img[24]);
  format.bits = Get16(&img[34]);
  std::uint64_t pos = 20ull + fmtSize;
  while (pos + 8 <= end) {
    std::uint32_t size = Get32(&img[pos + 4]);
    if (SameId(&img[pos], "data")) {
      offset = pos + 8;
      length = static_cast<std::size_t>(std::min<std::uint64_t>(size, end - offset));
      length -= length % std::max<std::uint32_t>(1, format.BlockAlign());
      return length > 0;
    }
    pos += 8ull + size;
  }
  return false;
}

struct LoopState {
  std::mutex mutex;
  std::condition_variable wake;
  bool pending = false;
  bool quit = false;
  std::vector<std::uint8_t> image;  // empty: stop
  std::thread worker;
  std::unique_ptr<WaveDevice> device;  // the worker's alone
};

LoopState& State() {
  static LoopState* state = new LoopState;  // lives until the process ends
  return *state;
}

void Worker() {
  LoopState& s = State();
  std::unique_lock lock(s.mutex);
  for (;;) {
    s.wake.wait(lock, [&] { return s.pending || s.quit; });
    if (s.quit) break;
    std::vector<std::uint8_t> image = std::move(s.image);
    s.image.clear();
    s.pending = false;
    lock.unlock();
    if (s.device) {
      s.device->Close();
      s.device.reset();
    }
    WaveFormat format;
    std::size_t offset = 0, length = 0;
    if (!image.empty() && LocateSound(image, format, offset, length) &&
        WaveOutOpenForLoop(format, s.device) == WaveOk) {
      s.device->SetLooping();
      s.device->Write(image.data() + offset, static_cast<std::uint32_t>(length), 0);
    }
    lock.lock();
  }
  lock.unlock();
  if (s.device) {
    s.device->Close();
    s.device.reset();
  }
}

void StopWorkerAtExit() {
  LoopState& s = State();
  {
    std::lock_guard lock(s.mutex);
    s.quit = true;
    s.wake.notify_one();
  }
  if (s.worker.joinable()) s.worker.join();
}

void Request(std::vector<std::uint8_t> image) {
  LoopState& s = State();
  std::lock_guard lock(s.mutex);
  if (s.quit) return;
  if (!s.worker.joinable()) {
    s.worker = std::thread(Worker);
    std::atexit(StopWorkerAtExit);
  }
  s.image = std::move(image);
  s.pending = true;
  s.wake.notify_one();
}

}  // namespace

void PlayLoopingSound(std::vector<std::uint8_t> waveImage) {
  if (waveImage.empty()) waveImage.push_back(0);  // not a sound: stops what plays
  Request(std::move(waveImage));
}

void StopLoopingSound() {
  LoopState& s = State();
  {
    std::lock_guard lock(s.mutex);
    if (!s.worker.joinable()) return;
  }
  Request({});
}

}  // namespace falare::platform
