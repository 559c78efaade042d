// The sound card through SDL2 audio (PulseAudio, PipeWire's PulseAudio service or ALSA). The
// audio callback runs on SDL's thread: it only copies queued bytes and posts the notices of
// finished blocks to the console's queue. Streams are kept open between sounds (see
// KeepIdleStream).
#include <SDL.h>
#include <pulse/pulseaudio.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/wave_block_queue.h"
#include "platform/wave_device.h"

namespace falare::platform {

namespace {

bool PathExists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0;
}

// Without a reachable sound server or card, SDL would pick a driver that fails oddly or hangs;
// the driver is therefore always named explicitly.
bool PulseReachable() {
  if (const char* server = std::getenv("PULSE_SERVER"); server && *server) {
    std::string s = server;
    if (s.rfind("unix:", 0) == 0) return PathExists(s.substr(5));
    if (s[0] == '/') return PathExists(s);
    return true;  // a network server: let the connection decide
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return runtime && *runtime && PathExists(std::string(runtime) + "/pulse/native");
}

bool AlsaCardPresent() {
  std::ifstream cards("/proc/asound/cards");
  std::string line;
  if (!cards || !std::getline(cards, line)) return false;
  return line.find("no soundcards") == std::string::npos;
}

// SDL's PulseAudio driver copies the server's default output and input device names without
// looking, and crashes on a server that has none (no sink or no source). Such a server is
// asked first, waiting at most two seconds; false with the reason when it cannot serve.
bool PulseServerUsable(std::string& error) {
  struct Answer {
    bool done = false, sink = false, source = false;
  } answer;
  pa_mainloop* loop = pa_mainloop_new();
  if (!loop) return error = "no memory for the sound server's connection", false;
  pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "FALARE");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  pa_operation* op = nullptr;
  bool connected = context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
  while (connected && !answer.done) {
    const pa_context_state_t state = pa_context_get_state(context);
    if (!PA_CONTEXT_IS_GOOD(state)) break;
    if (state == PA_CONTEXT_READY && !op) {
      op = pa_context_get_server_info(
          context,
          [](pa_context*, const pa_server_info* info, void* data) {
            auto* a = static_cast<Answer*>(data);
            a->done = true;
            a->sink = info && info->default_sink_name && *info->default_sink_name;
            a->source = info && info->default_source_name && *info->default_source_name;
          },
          &answer);
      if (!op) break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
                          deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0 || pa_mainloop_prepare(loop, static_cast<int>(left)) < 0 ||
        pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0)
      break;
  }
  if (op) {
    pa_operation_cancel(op);
    pa_operation_unref(op);
  }
  if (context) {
    pa_context_disconnect(context);
    pa_context_unref(context);
  }
  pa_mainloop_free(loop);
  if (!answer.done) error = "the sound server does not answer";
  else if (!answer.sink) error = "the sound server has no output device";
  else if (!answer.source) error = "the sound server has no input device";
  return answer.done && answer.sink && answer.source;
}

std::mutex sdlMutex;
bool sdlAudioUp = false;
// SDL's list of open devices has no lock of its own, and devices are closed on another thread.
std::mutex sdlDevicesMutex;

bool StartSdlAudio(std::string& error) {
  std::lock_guard lock(sdlMutex);
  std::string driver = ChooseSdlAudioDriver();
  if (sdlAudioUp) {
    const char* current = SDL_GetCurrentAudioDriver();
    const char* asked = std::getenv("SDL_AUDIODRIVER");
    if (!asked || !*asked || (current && driver == current)) return true;
    // Another driver is asked for by name (a Speech Dispatcher module given new settings, its
    // devices closed): SDL's audio starts again with it, or the first driver would stay for good.
    CloseIdleStreams();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sdlAudioUp = false;
  }
  if (driver.empty()) {
    error = "no sound server or sound card found";
    return false;
  }
  if (driver == "pulseaudio" && !PulseServerUsable(error)) return false;
  SDL_SetHint(SDL_HINT_AUDIODRIVER, driver.c_str());
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "FALARE");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = std::string("SDL audio driver ") + driver + ": " + SDL_GetError();
    return false;
  }
  sdlAudioUp = true;
  return true;
}

// SDL's buffer (see StreamBufferFrames): SDL asks the sound server to hold about one buffer
// ahead. The stream stays open and plays silence between sounds, so a key's sound waits at most
// that much for it.
Uint16 BufferSamples(std::uint32_t rate) { return static_cast<Uint16>(StreamBufferFrames(rate)); }

double NowMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// One SDL audio device (a stream of the sound server), open with one format. Its callback plays
// the queue of the wave device that uses it, or silence while none does.
class SdlStream final : public IdleStream {
 public:
  explicit SdlStream(const WaveFormat& format) : format_(format) {}
  ~SdlStream() override { CloseStream(true); }

  std::uint32_t Open(std::string& error) {
    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = static_cast<int>(format_.rate);
    want.format = format_.bits == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    want.channels = static_cast<Uint8>(format_.channels);
    want.samples = BufferSamples(format_.rate);
    want.callback = &SdlStream::Callback;
    want.userdata = this;
    {
      std::lock_guard lock(sdlDevicesMutex);
      id_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    }
    if (id_ == 0) {
      error = SDL_GetError();
      return WaveErrNoDriver;
    }
    bufferMs_ = 1000.0 * have.samples / format_.rate;
    // Blocks are reported about 90 ms (at least two buffers) before their sound runs out: the
    // program then has that long to queue the next sound (the next run of words, a recorded
    // number) before the stream would run dry, also on a busy machine.
    const std::size_t leadFrames = std::max<std::size_t>(2u * have.samples, format_.rate * 90u / 1000u);
    lead_ = leadFrames * format_.BlockAlign();
    SDL_PauseAudioDevice(id_, 0);
    return WaveOk;
  }

  // The queue played from now on (null: silence).
  void Attach(WaveBlockQueue* queue) {
    std::lock_guard lock(userMutex_);
    user_ = queue;
  }

  // Stops playing the queue. When all its blocks were reported, their sound still queued is
  // played on (before the next queue's) and true is returned; else nothing more of it is played.
  bool Detach(WaveBlockQueue& queue) {
    std::lock_guard lock(userMutex_);
    user_ = nullptr;
    std::vector<std::uint8_t> rest;
    if (!queue.TakeReportedRest(rest)) return false;
    tail_.insert(tail_.end(), rest.begin(), rest.end());
    return true;
  }

  WaveFormat Format() const override { return format_; }

  void CloseStream(bool atEnd) override {
    if (id_ == 0) return;
    // Sound handed to the server in the last few buffers is still to be heard: let it out.
    for (int waits = 0; atEnd && waits < 100 && TailLeft(); ++waits)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (atEnd && lastSoundMs_ != 0) {
      double wait = std::min(lastSoundMs_ + 3 * bufferMs_ + 20 - NowMs(), 300.0);
      if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(wait));
    }
    Attach(nullptr);
    std::lock_guard lock(sdlDevicesMutex);
    SDL_CloseAudioDevice(id_);
    id_ = 0;
  }

  // False once the sound system has dropped the stream (a server that went away).
  bool Playing() const {
    std::lock_guard lock(sdlDevicesMutex);
    return id_ != 0 && SDL_GetAudioDeviceStatus(id_) == SDL_AUDIO_PLAYING;
  }

 private:
  bool TailLeft() {
    std::lock_guard lock(userMutex_);
    return tailPos_ < tail_.size();
  }

  static void SDLCALL Callback(void* userdata, Uint8* stream, int len) {
    auto* self = static_cast<SdlStream*>(userdata);
    std::lock_guard lock(self->userMutex_);
    auto n = static_cast<std::size_t>(len);
    std::size_t done = 0;
    if (self->tailPos_ < self->tail_.size()) {
      done = std::min(n, self->tail_.size() - self->tailPos_);
      std::memcpy(stream, self->tail_.data() + self->tailPos_, done);
      self->tailPos_ += done;
      if (self->tailPos_ == self->tail_.size()) {
        self->tail_.clear();
        self->tailPos_ = 0;
      }
      self->lastSoundMs_ = NowMs();
    }
    if (done == n) return;
    if (!self->user_) {
      std::memset(stream + done, self->format_.bits == 8 ? 128 : 0, n - done);
      return;
    }
    if (self->user_->Fill(stream + done, n - done, self->lead_) > 0) self->lastSoundMs_ = NowMs();
  }

  WaveFormat format_;
  SDL_AudioDeviceID id_ = 0;
  double bufferMs_ = 23;
  std::size_t lead_ = 0;
  std::mutex userMutex_;
  WaveBlockQueue* user_ = nullptr;
  std::vector<std::uint8_t> tail_;  // sound of a device that has ended, still to be played
  std::size_t tailPos_ = 0;
  std::atomic<double> lastSoundMs_{0};
};

// A wave device: its own queue and serial number, played through a stream that it takes from
// the kept ones or opens, and hands back to be kept when it is closed.
class SdlWaveDevice final : public WaveDevice {
 public:
  explicit SdlWaveDevice(const WaveFormat& format)
      : format_(format), serial_(NextWaveDeviceSerial()),
        queue_(serial_, format.bits == 8 ? 128 : 0) {}

  ~SdlWaveDevice() override { Close(); }

  std::uint32_t Start(std::string& error) {
    std::unique_ptr<IdleStream> kept = TakeIdleStream(format_);
    if (kept) stream_.reset(static_cast<SdlStream*>(kept.release()));
    if (stream_ && !stream_->Playing()) stream_.reset();
    if (!stream_) {
      auto fresh = std::make_unique<SdlStream>(format_);
      if (std::uint32_t r = fresh->Open(error)) return r;
      stream_ = std::move(fresh);
    }
    RegisterOpenWaveDevice(this);
    stream_->Attach(&queue_);
    return WaveOk;
  }

  std::uint32_t Write(const std::uint8_t* data, std::uint32_t bytes, std::int64_t tag) override {
    if (closed_) return WaveErrInvalHandle;
    queue_.Push(data, bytes, tag);
    return WaveOk;
  }

  std::uint32_t Unprepare(std::int64_t tag) override {
    if (closed_) return WaveErrInvalHandle;
    return queue_.Holds(tag) ? WaveErrStillPlaying : WaveOk;
  }

  void Reset() override {
    if (!queue_.Empty()) stopped_ = true;
    queue_.ResetAll();
  }

  void SetLooping() override {
    stopped_ = true;  // a looping sound only ends by being stopped
    queue_.SetLooping(true);
  }

  std::uint32_t Close() override {
    // The exit hook and the looping sounds' worker may close the same device at once.
    std::lock_guard lock(closeMutex_);
    if (closed_) return WaveOk;
    closed_ = true;
    // A sound that ended is kept playing to its end, and its stream kept for the next sound. A
    // sound that was stopped is cut: its stream goes, with what the sound server still holds of
    // it (on an idle virtual sink that can be much more than the stream's own buffer).
    bool stopped = stopped_;
    if (stream_) {
      if (stopped)
        stream_->Attach(nullptr);
      else
        stopped = !stream_->Detach(queue_);
    }
    queue_.ResetAll();
    if (stopped) {
      // Closed here and now: closed later, on another thread, the cut came late on an idle
      // virtual sink.
      if (stream_) stream_->CloseStream(false);
      stream_.reset();
    } else {
      KeepIdleStream(std::move(stream_));
    }
    UnregisterOpenWaveDevice(this);
    return WaveOk;
  }

  std::uint64_t Serial() const override { return serial_; }
  std::uint64_t BytesPlayed() const override { return queue_.Played(); }

 private:
  WaveFormat format_;
  std::uint64_t serial_;
  WaveBlockQueue queue_;
  std::unique_ptr<SdlStream> stream_;
  std::mutex closeMutex_;
  std::atomic<bool> closed_{false};
  std::atomic<bool> stopped_{false};  // sound was given back unplayed
};

}  // namespace

std::string ChooseSdlAudioDriver() {
  if (const char* d = std::getenv("SDL_AUDIODRIVER"); d && *d) return d;
  if (PulseReachable()) return "pulseaudio";
  if (AlsaCardPresent()) return "alsa";
  return "";
}

std::uint32_t OpenSdlWaveDevice(const WaveFormat& format, std::unique_ptr<WaveDevice>& device,
                                std::string& error) {
  device.reset();
  if (std::uint32_t r = CheckWaveFormat(format)) return r;
  if (!StartSdlAudio(error)) return WaveErrNoDriver;
  auto d = std::make_unique<SdlWaveDevice>(format);
  if (std::uint32_t r = d->Start(error)) return r;
  device = std::move(d);
  return WaveOk;
}

}  // namespace falare::platform
