// The sound card through SDL2 audio (PulseAudio, PipeWire's PulseAudio service or ALSA). The
// audio callback runs on SDL's thread: it only copies queued bytes and posts the notices of
// finished blocks to the console's queue.
#include <SDL.h>
#include <pulse/pulseaudio.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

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

bool StartSdlAudio(std::string& error) {
  std::lock_guard lock(sdlMutex);
  if (sdlAudioUp) return true;
  std::string driver = ChooseSdlAudioDriver();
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

// Buffer of about 12 ms: a power of two of samples.
Uint16 BufferSamples(std::uint32_t rate) {
  Uint16 samples = 128;
  while (samples < 4096 && samples * 86u < rate) samples *= 2;
  return samples;
}

class SdlWaveDevice final : public WaveDevice {
 public:
  explicit SdlWaveDevice(const WaveFormat& format)
      : format_(format), serial_(NextWaveDeviceSerial()),
        queue_(serial_, format.bits == 8 ? 128 : 0) {}

  ~SdlWaveDevice() override { Close(); }

  std::uint32_t Start(std::string& error) {
    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = static_cast<int>(format_.rate);
    want.format = format_.bits == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    want.channels = static_cast<Uint8>(format_.channels);
    want.samples = BufferSamples(format_.rate);
    want.callback = &SdlWaveDevice::Callback;
    want.userdata = this;
    id_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id_ == 0) {
      error = SDL_GetError();
      return WaveErrNoDriver;
    }
    bufferMs_ = 1000.0 * have.samples / format_.rate;
    RegisterOpenWaveDevice(this);
    SDL_PauseAudioDevice(id_, 0);
    return WaveOk;
  }

  std::uint32_t Write(const std::uint8_t* data, std::uint32_t bytes, std::int64_t tag) override {
    if (id_ == 0) return WaveErrInvalHandle;
    queue_.Push(data, bytes, tag);
    return WaveOk;
  }

  std::uint32_t Unprepare(std::int64_t tag) override {
    if (id_ == 0) return WaveErrInvalHandle;
    return queue_.Holds(tag) ? WaveErrStillPlaying : WaveOk;
  }

  void Reset() override {
    queue_.ResetAll();
    lastSoundMs_ = 0;
  }

  void SetLooping() override { queue_.SetLooping(true); }

  std::uint32_t Close() override {
    // The exit hook and the looping sounds' worker may close the same device at once.
    std::lock_guard lock(closeMutex_);
    if (id_ == 0) return WaveOk;
    // Sound handed to the server in the last few buffers is still to be heard: let it out.
    if (queue_.Empty() && lastSoundMs_ != 0) {
      double until = lastSoundMs_ + 3 * bufferMs_ + 20;
      double wait = std::min(until - NowMs(), 200.0);
      if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(wait));
    }
    queue_.ResetAll();
    SDL_CloseAudioDevice(id_);
    id_ = 0;
    UnregisterOpenWaveDevice(this);
    return WaveOk;
  }

  std::uint64_t Serial() const override { return serial_; }
  std::uint64_t BytesPlayed() const override { return queue_.Played(); }

 private:
  static double NowMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  static void SDLCALL Callback(void* userdata, Uint8* stream, int len) {
    auto* self = static_cast<SdlWaveDevice*>(userdata);
    if (self->queue_.Fill(stream, static_cast<std::size_t>(len)) > 0) self->lastSoundMs_ = NowMs();
  }

  WaveFormat format_;
  std::uint64_t serial_;
  WaveBlockQueue queue_;
  SDL_AudioDeviceID id_ = 0;
  std::mutex closeMutex_;
  double bufferMs_ = 12;
  std::atomic<double> lastSoundMs_{0};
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
