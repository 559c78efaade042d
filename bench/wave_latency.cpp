// Time from queuing a sound image to its first block reaching the device: handed over
// (Write returns) and heard (the card, or the pacing thread of the null device, takes its first
// bytes). Each round starts with the device closed, as it is between two utterances.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <cmath>
#include <thread>

#include "console/console.h"
#include "platform/console_device.h"
#include "platform/wave_device.h"
#include "speech/engines/wave_output_internal.h"

namespace {

using namespace falare;
using Clock = std::chrono::steady_clock;

// Builds a minimal WAV file in memory: a 44-byte RIFF header followed by n bytes of 8-bit mono
// PCM, with every multi-byte field written little-endian by put32.
std::vector<std::uint8_t> ToneImage() {
  const std::uint32_t n = 2205;  // 0.2 s at 11025 Hz
  std::vector<std::uint8_t> v(44 + n);
  auto put32 = [&](std::size_t at, std::uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = static_cast<std::uint8_t>(x >> (8 * i));
  };
  std::memcpy(&v[0], "RIFF", 4);
  // The RIFF chunk size counts everything after its own first 8 bytes: 44 + n - 8 = 36 + n, here
  // 2241.
  put32(4, 36 + n);
  std::memcpy(&v[8], "WAVEfmt ", 8);
  put32(16, 16);
  // Two 16-bit fields packed into one write: format tag 1 (PCM) in the low half and one channel in
  // the high half; the later block-align and bit-depth write packs 1 and 8 the same way.
  put32(20, 1 | (1 << 16));
  put32(24, 11025);
  // The byte rate equals the sample rate because each sample is one byte of one channel.
  put32(28, 11025);
  put32(32, 1 | (8 << 16));
  std::memcpy(&v[36], "data", 4);
  put32(40, n);
  // Unsigned 8-bit samples centre on 128; an amplitude of 60 keeps them within 68..188 for a 440
  // Hz tone.
  for (std::uint32_t i = 0; i < n; ++i)
    v[44 + i] = static_cast<std::uint8_t>(128 + 60 * std::sin(2 * M_PI * 440 * i / 11025.0));
  return v;
}

// Wraps the real device so that the benchmark sees when the first block arrives.
struct Probe {
  platform::WaveDevice* device = nullptr;
  // Time at which the first Write returned; the zero time_point means no block has been handed
  // over yet.
  Clock::time_point written{};
  // Whether the factory opened the SDL card rather than the null device; it decides the
  // benchmark's label.
  bool card = false;
};
// A single global, so the factory lambda and the wrapper can fill it without captures; it is reset
// at the start of each round.
Probe probe;

class ProbedDevice : public platform::WaveDevice {
 public:
  explicit ProbedDevice(std::unique_ptr<platform::WaveDevice> inner) : inner_(std::move(inner)) {}
  // Forwards the block, then stamps only the first return, so later blocks of the same image do
  // not move the time.
  std::uint32_t Write(const std::uint8_t* d, std::uint32_t n, std::int64_t tag) override {
    std::uint32_t r = inner_->Write(d, n, tag);
    if (probe.written == Clock::time_point{}) probe.written = Clock::now();
    return r;
  }
  // Every other call goes straight to the wrapped device.
  std::uint32_t Unprepare(std::int64_t tag) override { return inner_->Unprepare(tag); }
  void Reset() override { inner_->Reset(); }
  void SetLooping() override { inner_->SetLooping(); }
  std::uint32_t Close() override { return inner_->Close(); }
  std::uint64_t Serial() const override { return inner_->Serial(); }
  std::uint64_t BytesPlayed() const override { return inner_->BytesPlayed(); }

 private:
  std::unique_ptr<platform::WaveDevice> inner_;
};

// Runs once per process: it installs a headless console for the output to attach to, and a factory
// that wraps each device the wave output opens.
void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  SetConsoleDevice(platform::MakeHeadlessConsole({}));
  platform::SetWaveDeviceFactory(
      [](const platform::WaveFormat& f, std::unique_ptr<platform::WaveDevice>& d) {
        std::unique_ptr<platform::WaveDevice> inner;
        std::string error;
        // Tries the SDL card first and falls back to the null device on any nonzero result; either
        // way the wrapper is handed back and the factory reports 0.
        probe.card = platform::OpenSdlWaveDevice(f, inner, error) == 0;
        if (!probe.card) platform::OpenNullWaveDevice(f, inner);
        d = std::make_unique<ProbedDevice>(std::move(inner));
        probe.device = d.get();
        return 0u;
      });
}

void Round(benchmark::State& state, bool untilHeard) {
  Setup();
  static const std::vector<std::uint8_t> image = ToneImage();
  for (auto _ : state) {
    std::vector<std::uint8_t> copy = image;
    // Clearing the probe makes a zero written time mean "not yet" for this round.
    probe = Probe{};
    auto start = Clock::now();
    PlayWaveImage(copy.data());
    Clock::time_point end = probe.written;
    if (untilHeard) {
      // For the heard figure, polls BytesPlayed every 50 µs until it leaves zero, giving up after
      // 2 s so that a silent device still ends the round.
      while (probe.device && probe.device->BytesPlayed() == 0 && Clock::now() - start < std::chrono::seconds(2))
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      end = Clock::now();
    }
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    // Stopped after the time is taken, so stopping is not part of the measurement.
    StopWave();
  }
  // The label follows the device opened in the last round.
  state.SetLabel(probe.card ? "sound card" : "null device");
}

void BM_ImageToDeviceWrite(benchmark::State& state) { Round(state, false); }
void BM_ImageToFirstBytesPlayed(benchmark::State& state) { Round(state, true); }

BENCHMARK(BM_ImageToDeviceWrite)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_ImageToFirstBytesPlayed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

BENCHMARK_MAIN();
