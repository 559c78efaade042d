// Looping sounds (the console's signal tones) on a device of their own. Requests are handed to
// a worker thread, so that the caller never waits for a device to open or close; the newest
// request wins. The end of the process stops the worker before it closes the other devices.
#include <algorithm>
#include <condition_variable>
#include <memory>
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
  std::shared_ptr<bool> quit;  // the running worker's own: a worker started later has another
  std::vector<std::uint8_t> image;  // empty: stop
  std::thread worker;
};

LoopState& State() {
  static LoopState* state = new LoopState;  // lives until the process ends
  return *state;
}

// The device is the worker's alone: only this thread opens, writes and closes it, so nothing
// else can close it at the same moment or use it after it is gone.
void Worker(std::shared_ptr<bool> quit) {
  LoopState& s = State();
  std::unique_ptr<WaveDevice> device;
  std::unique_lock lock(s.mutex);
  for (;;) {
    s.wake.wait(lock, [&] { return s.pending || *quit; });
    if (*quit) break;
    std::vector<std::uint8_t> image = std::move(s.image);
    s.image.clear();
    s.pending = false;
    lock.unlock();
    if (device) {
      device->Close();
      device.reset();
    }
    WaveFormat format;
    std::size_t offset = 0, length = 0;
    if (!image.empty() && LocateSound(image, format, offset, length) &&
        WaveOutOpenForLoop(format, device) == WaveOk) {
      device->SetLooping();
      device->Write(image.data() + offset, static_cast<std::uint32_t>(length), 0);
    }
    lock.lock();
  }
  lock.unlock();
  if (device) device->Close();
}

void Request(std::vector<std::uint8_t> image) {
  LoopState& s = State();
  std::lock_guard lock(s.mutex);
  if (!s.worker.joinable()) {
    CloseWaveDevicesAtExit();
    s.quit = std::make_shared<bool>(false);
    s.worker = std::thread(Worker, s.quit);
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

void EndLoopingSounds() {
  LoopState& s = State();
  std::thread worker;
  {
    std::lock_guard lock(s.mutex);
    if (!s.worker.joinable()) return;
    *s.quit = true;
    s.pending = false;
    s.image.clear();
    worker = std::move(s.worker);
  }
  s.wake.notify_all();
  worker.join();
}

}  // namespace falare::platform
