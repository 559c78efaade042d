// Choosing the wave device, and what every device shares: format checks, serial numbers and
// the closing of open devices when the process ends.
#include "platform/wave_device.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/loop_sound.h"
#include "platform/message_queue.h"

namespace falare::platform {

namespace {

enum class Choice { Auto, Null, File };

struct ChoiceState {
  std::mutex mutex;
  Choice choice = Choice::Auto;
  std::string text = "auto";
  bool sdlFailed = false;  // auto: the sound card could not be opened once; null from then on
  WaveDeviceFactory factory;
};

ChoiceState& State() {
  static ChoiceState* state = new ChoiceState;  // lives until the process ends
  return *state;
}

struct OpenDevices {
  std::mutex mutex;
  std::vector<WaveDevice*> devices;
  bool exitHookInstalled = false;
};

OpenDevices& Open() {
  static OpenDevices* open = new OpenDevices;
  return *open;
}

// The sound card when the choice allows it and it opens; else a null device. The first
// failure is told once on standard error, and the card is not tried again.
std::uint32_t OpenCardOrNull(Choice choice, bool sdlFailed, const WaveFormat& format,
                             std::unique_ptr<WaveDevice>& device) {
  if (choice == Choice::Auto && !sdlFailed) {
    std::string error;
    std::uint32_t r = OpenSdlWaveDevice(format, device, error);
    if (r == WaveOk) return r;
    bool first;
    {
      std::lock_guard lock(State().mutex);
      first = !State().sdlFailed;
      State().sdlFailed = true;
    }
    if (first)
      std::fprintf(stderr, "falare: nenhum dispositivo de som pôde ser aberto (%s); o programa segue sem som\n",
                   error.c_str());
  }
  return OpenNullWaveDevice(format, device);
}

void CloseAllAtExit() { CloseAllWaveDevices(); }

// The streams kept open, and the thread that closes those quiet for too long. The thread runs
// only while streams are kept; it waits without waking up in between.
struct IdleStreams {
  using Clock = std::chrono::steady_clock;
  struct Kept {
    std::unique_ptr<IdleStream> stream;
    Clock::time_point since;
  };
  std::mutex mutex;
  std::condition_variable wake;
  std::vector<Kept> kept;
  std::thread closer;
  bool running = false;  // the closer thread has not yet ended
  bool quit = false;
};

IdleStreams& Idle() {
  static IdleStreams* idle = new IdleStreams;  // lives until the process ends
  return *idle;
}

void CloseQuietStreams() {
  IdleStreams& s = Idle();
  std::unique_lock lock(s.mutex);
  while (!s.quit && !s.kept.empty()) {
    auto oldest = s.kept.front().since;
    for (const auto& k : s.kept) oldest = std::min(oldest, k.since);
    const auto due = oldest + std::chrono::seconds(IdleStreamSeconds);
    if (IdleStreams::Clock::now() < due) {
      s.wake.wait_until(lock, due, [&] { return s.quit; });
      continue;
    }
    std::vector<std::unique_ptr<IdleStream>> closing;
    const auto now = IdleStreams::Clock::now();
    for (auto it = s.kept.begin(); it != s.kept.end();) {
      if (now - it->since >= std::chrono::seconds(IdleStreamSeconds)) {
        closing.push_back(std::move(it->stream));
        it = s.kept.erase(it);
      } else {
        ++it;
      }
    }
    // Closing waits for the sound system: not while holding the list.
    lock.unlock();
    for (auto& c : closing) c->CloseStream(false);
    closing.clear();
    lock.lock();
  }
  s.running = false;
}

}  // namespace

std::uint32_t CheckWaveFormat(const WaveFormat& f) {
  if (f.bits != 8 && f.bits != 16) return WaveErrBadFormat;
  if (f.channels != 1 && f.channels != 2) return WaveErrBadFormat;
  if (f.rate < 100 || f.rate > 384000) return WaveErrBadFormat;
  return WaveOk;
}

std::uint64_t NextWaveDeviceSerial() {
  static std::atomic<std::uint64_t> serial{0};
  return ++serial;
}

void CloseWaveDevicesAtExit() {
  // The console's queue must outlive the exit hook: create it first.
  ConsoleQueue();
  std::lock_guard lock(Open().mutex);
  if (!Open().exitHookInstalled) {
    Open().exitHookInstalled = true;
    std::atexit(CloseAllAtExit);
  }
}

// First the looping sounds' worker, which closes the device it owns; then, with no other thread
// of ours left to close one, every device still open, one by one on this thread.
void CloseAllWaveDevices() {
  EndLoopingSounds();
  for (;;) {
    WaveDevice* device;
    {
      std::lock_guard lock(Open().mutex);
      if (Open().devices.empty()) break;
      device = Open().devices.back();
    }
    device->Close();
    // A device closes itself out of the list; one that did not must not stop the end.
    UnregisterOpenWaveDevice(device);
  }
  CloseIdleStreams();
  FinishWaveFile();
}

void KeepIdleStream(std::unique_ptr<IdleStream> stream) {
  if (!stream) return;
  CloseWaveDevicesAtExit();
  IdleStreams& s = Idle();
  std::thread finished;
  {
    std::lock_guard lock(s.mutex);
    s.kept.push_back({std::move(stream), IdleStreams::Clock::now()});
    if (!s.running) {
      // A closer that ended (nothing was kept) is joined before the next one starts.
      finished = std::move(s.closer);
      s.quit = false;
      s.running = true;
      s.closer = std::thread(CloseQuietStreams);
    }
    s.wake.notify_all();
  }
  if (finished.joinable()) finished.join();
}

std::unique_ptr<IdleStream> TakeIdleStream(const WaveFormat& format) {
  IdleStreams& s = Idle();
  std::lock_guard lock(s.mutex);
  // The most recently kept first: it is the one most surely still working.
  for (auto it = s.kept.rbegin(); it != s.kept.rend(); ++it) {
    if (it->stream->Format() == format) {
      auto stream = std::move(it->stream);
      s.kept.erase(std::next(it).base());
      return stream;
    }
  }
  return nullptr;
}

void CloseIdleStreams() {
  IdleStreams& s = Idle();
  std::thread closer;
  std::vector<IdleStreams::Kept> kept;
  {
    std::lock_guard lock(s.mutex);
    s.quit = true;
    s.wake.notify_all();
    closer = std::move(s.closer);
  }
  if (closer.joinable()) closer.join();
  {
    std::lock_guard lock(s.mutex);
    kept.swap(s.kept);
    s.quit = false;
  }
  for (auto& k : kept) k.stream->CloseStream(true);
}

int IdleStreamCount() {
  std::lock_guard lock(Idle().mutex);
  return static_cast<int>(Idle().kept.size());
}

void RegisterOpenWaveDevice(WaveDevice* device) {
  CloseWaveDevicesAtExit();
  std::lock_guard lock(Open().mutex);
  Open().devices.push_back(device);
}

void UnregisterOpenWaveDevice(WaveDevice* device) {
  std::lock_guard lock(Open().mutex);
  auto& v = Open().devices;
  v.erase(std::remove(v.begin(), v.end(), device), v.end());
}

bool SetWaveDeviceChoice(std::string_view choice, std::string* error) {
  std::string message;
  Choice c;
  if (choice == "auto") {
    c = Choice::Auto;
  } else if (choice == "null") {
    c = Choice::Null;
  } else if (choice.substr(0, 5) == "file:" && choice.size() > 5) {
    c = Choice::File;
    if (!StartWaveFile(std::string(choice.substr(5)), message)) {
      if (error) *error = message;
      return false;
    }
  } else {
    if (error) *error = "unknown audio choice \"" + std::string(choice) + "\" (auto, null or file:PATH)";
    return false;
  }
  std::lock_guard lock(State().mutex);
  State().choice = c;
  State().text = std::string(choice);
  State().sdlFailed = false;
  return true;
}

std::string WaveDeviceChoice() {
  std::lock_guard lock(State().mutex);
  return State().text;
}

void SetWaveDeviceFactory(WaveDeviceFactory factory) {
  std::lock_guard lock(State().mutex);
  State().factory = std::move(factory);
}

std::uint32_t WaveOutOpen(const WaveFormat& format, std::unique_ptr<WaveDevice>& device) {
  device.reset();
  Choice choice;
  WaveDeviceFactory factory;
  bool sdlFailed;
  {
    std::lock_guard lock(State().mutex);
    choice = State().choice;
    factory = State().factory;
    sdlFailed = State().sdlFailed;
  }
  if (factory) return factory(format, device);
  if (std::uint32_t r = CheckWaveFormat(format)) return r;
  if (choice == Choice::File) return OpenFileWaveDevice(format, device);
  return OpenCardOrNull(choice, sdlFailed, format, device);
}

std::uint32_t WaveOutOpenForLoop(const WaveFormat& format, std::unique_ptr<WaveDevice>& device) {
  device.reset();
  Choice choice;
  bool sdlFailed;
  {
    std::lock_guard lock(State().mutex);
    choice = State().choice;
    sdlFailed = State().sdlFailed;
  }
  if (std::uint32_t r = CheckWaveFormat(format)) return r;
  return OpenCardOrNull(choice, sdlFailed, format, device);
}

}  // namespace falare::platform
