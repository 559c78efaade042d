// Key press to first sound, against espeak-ng's time to first audio for the same text.
//
// Ours: a spoken menu of the front-end runs on the program's thread, on the headless console,
// with the real voice (the own voice, or Quira driving MBROLA) and a real wave device: the
// sound server through SDL (as a user hears it), and the null device paced like a card (the
// program and the voice alone, without the sound system's opening and closing). A second
// thread presses Down or Up: the time runs from the moment the key's messages enter the
// console's queue to the first non-silent sample handed to the wave device.
// Peer: espeak-ng's library in synchronous mode, from espeak_Synth of the item's text to the
// first non-silent sample reaching its callback; "pt-br" (its own voice) against the own voice,
// "mb-br4" (the same MBROLA voice as Quira) against Quira. Each round measures ours and then
// the peer, after our sound has ended; the first rounds are warm-up and not counted.
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "bench/peer.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "platform/console_device.h"
#include "platform/headless/key_script.h"
#include "platform/message_queue.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/wave_device.h"
#include "speech/engines/engine_backends.h"
#include "speech/engines/own_voice.h"
#include "speech/engines/wave_output_internal.h"
#include "speech/frontend/external_engine.h"
#include "speech/frontend/menus.h"
#include "speech/frontend/speech.h"

namespace {

using namespace falare;
using namespace falare::bench;
namespace fs = std::filesystem;

constexpr int kWarmUp = 3;
constexpr int kRounds = 15;

// Items as a mixer's menus show them.
const char* const kItems[] = {"Volume principal",  "Microfone",         "Alto-falantes",
                              "Fones de ouvido",   "Entrada de linha",  "Saída digital",
                              "Navegador de internet", "Reprodutor de música"};
constexpr int kItemCount = sizeof kItems / sizeof kItems[0];

// The first non-silent sample handed to a device after Arm.
struct Probe {
  std::mutex mutex;
  std::condition_variable cond;
  bool armed = false;
  Clock::time_point heard{};
  Clock::time_point lastWrite{};
  bool card = false;
  double deviceSeconds = 0;  // spent opening and closing devices between the key and the sound
  // Adds the time of an open or a close made while waiting for the sound.
  void Device(Clock::time_point from) {
    const auto now = Clock::now();
    std::lock_guard lock(mutex);
    if (armed && heard == Clock::time_point{}) deviceSeconds += Seconds(now - from);
  }
  void Arm() {
    std::lock_guard lock(mutex);
    armed = true;
    heard = {};
    deviceSeconds = 0;
  }
  void Written(const std::uint8_t* d, std::uint32_t n, std::uint16_t bits) {
    {
      std::lock_guard lock(mutex);
      lastWrite = Clock::now();
      if (!armed || heard != Clock::time_point{}) return;
    }
    const bool loud = bits == 16 ? NonSilent16(reinterpret_cast<const std::int16_t*>(d), n / 2) : NonSilent8(d, n);
    if (!loud) return;
    const auto now = Clock::now();
    std::lock_guard lock(mutex);
    if (heard == Clock::time_point{}) heard = now;
    cond.notify_all();
  }
  // Waits until no block has been written for `quiet` (at most `limit`), so that the next key
  // finds the device idle.
  void WaitQuiet(std::chrono::milliseconds quiet, std::chrono::seconds limit) {
    const auto until = Clock::now() + limit;
    for (;;) {
      Clock::time_point last;
      {
        std::lock_guard lock(mutex);
        last = lastWrite;
      }
      if (Clock::now() - last >= quiet || Clock::now() >= until) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  // The moment heard, or none after the timeout.
  Clock::time_point WaitHeard(std::chrono::seconds timeout) {
    std::unique_lock lock(mutex);
    cond.wait_for(lock, timeout, [&] { return heard != Clock::time_point{}; });
    armed = false;
    return heard;
  }
};
Probe probe;

class ProbedDevice final : public platform::WaveDevice {
 public:
  ProbedDevice(std::unique_ptr<platform::WaveDevice> inner, std::uint16_t bits)
      : inner_(std::move(inner)), bits_(bits) {}
  std::uint32_t Write(const std::uint8_t* d, std::uint32_t n, std::int64_t tag) override {
    probe.Written(d, n, bits_);
    return inner_->Write(d, n, tag);
  }
  std::uint32_t Unprepare(std::int64_t tag) override { return inner_->Unprepare(tag); }
  void Reset() override { inner_->Reset(); }
  std::uint32_t Close() override {
    const auto from = Clock::now();
    const std::uint32_t r = inner_->Close();
    probe.Device(from);
    return r;
  }
  void SetLooping() override { inner_->SetLooping(); }
  std::uint64_t Serial() const override { return inner_->Serial(); }
  std::uint64_t BytesPlayed() const override { return inner_->BytesPlayed(); }

 private:
  std::unique_ptr<platform::WaveDevice> inner_;
  std::uint16_t bits_;
};

void UseProbedDevices(bool card) {
  probe.card = card;
  platform::SetWaveDeviceFactory([card](const platform::WaveFormat& f, std::unique_ptr<platform::WaveDevice>& d) {
    std::unique_ptr<platform::WaveDevice> inner;
    std::string error;
    const auto from = Clock::now();
    std::uint32_t r = card ? platform::OpenSdlWaveDevice(f, inner, error) : platform::OpenNullWaveDevice(f, inner);
    probe.Device(from);
    if (r != 0) return r;
    d = std::make_unique<ProbedDevice>(std::move(inner), f.bits);
    return std::uint32_t{0};
  });
}

// The shipped FALARE.INI with the voice chosen: the own voice, or Quira.
fs::path WriteConfig(const fs::path& dir, bool quira) {
  std::ifstream in(platform::DataRoot() + "/FALARE.INI", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string ini = text.str();
  const std::string from = quira ? "SAPI=N" : "SAPI=S", to = quira ? "SAPI=S" : "SAPI=N";
  if (auto at = ini.find(from); at != std::string::npos) ini.replace(at, from.size(), to);
  if (ini.find(to) == std::string::npos) ini += "\n[TRADUTOR]\n" + to + "\n";
  const fs::path path = dir / "FALARE.INI";
  std::ofstream(path, std::ios::binary) << ini;
  return path;
}

void PostKey(const char* name) {
  for (const auto& step : platform::ParseKeyScript(name).steps)
    for (const auto& m : step.messages) platform::ConsoleQueue().Post(m);
}

void KeyToFirstSound(benchmark::State& state, bool quira, bool card) {
  if (card && platform::ChooseSdlAudioDriver().empty()) {
    state.SkipWithError("no sound server (bench/run starts one)");
    return;
  }
  const fs::path dir = fs::temp_directory_path() / ("falare-bench-key-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  platform::SetConfigFileOverride(WriteConfig(dir, quira).string());
  UseProbedDevices(card);
  ResetConsoleForTests();
  ResetKeyboardForTests();
  ResetEngineForTests();
  ResetWaveOutputForTests();
  ResetSpeechForTests();
  SetConsoleDevice(platform::MakeHeadlessConsole({}));
  InstallEngineBackends();
  InstallOwnVoice();
  ClearScreen();
  InitSpeech(0, "");
  EspeakPeer peer;
  const char* peerVoice = quira ? "mb-br4" : "pt-br";
  std::vector<double> ours, theirs, device;
  std::string failure;
  if (quira && !EngineActive) failure = "Quira could not start (is mbrola-br4 installed, and gen-data run?)";
  for (auto _ : state) {
    if (!failure.empty()) break;
    std::thread presser([&] {
      if (!peer.Start(peerVoice)) failure = std::string("espeak-ng could not start the voice ") + peerVoice;
      // The menu announces its first item on opening; let that end.
      std::this_thread::sleep_for(std::chrono::milliseconds(2500));
      int current = 1, step = 1;
      for (int round = 0; failure.empty() && round < kWarmUp + kRounds; ++round) {
        if (current + step < 1 || current + step > kItemCount) step = -step;
        current += step;
        probe.WaitQuiet(std::chrono::milliseconds(400), std::chrono::seconds(10));
        probe.Arm();
        const auto pressed = Clock::now();
        PostKey(step > 0 ? "Down" : "Up");
        const auto heard = probe.WaitHeard(std::chrono::seconds(15));
        if (heard == Clock::time_point{}) {
          failure = "no sound reached the device after a key";
          break;
        }
        // Our item is spoken to its end before the peer works on the same text.
        std::this_thread::sleep_for(std::chrono::milliseconds(quira ? 2000 : 1500));
        const double peerFirst = peer.FirstAudio(kItems[current - 1]);
        if (peerFirst < 0) {
          failure = "espeak-ng made no sound";
          break;
        }
        if (round >= kWarmUp) {
          ours.push_back(Seconds(heard - pressed));
          {
            std::lock_guard lock(probe.mutex);
            device.push_back(probe.deviceSeconds);
          }
          theirs.push_back(peerFirst);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      }
      PostKey("Esc");
    });
    OpenMenu(10, 5, 30, kItemCount, 1);
    for (const char* item : kItems) AddMenuItem("", Utf8ToCp1252(item));
    RunMenu();
    presser.join();
  }
  EndSpeech();
  ResetEngineForTests();
  ResetWaveOutputForTests();
  ResetSpeechForTests();
  ResetConsoleForTests();
  platform::SetWaveDeviceFactory(nullptr);
  platform::SetConfigFileOverride("");
  fs::remove_all(dir);
  if (!failure.empty()) {
    state.SkipWithError(failure.c_str());
    return;
  }
  const double ourMs = Median(ours) * 1000, peerMs = Median(theirs) * 1000;
  state.SetIterationTime(Median(ours));
  state.counters["ours_device_open_close_ms"] = Median(device) * 1000;
  state.SetLabel(probe.card ? "sound server through SDL" : "null device");
  ReportPair(state,
             std::string("key press to first sound, ") + (quira ? "Quira" : "own voice") +
                 (card ? ", sound server" : ", null device"),
             ourMs, peerMs, "ms", std::string("espeak-ng ") + peerVoice + " first audio", ours.size(),
             "of ours, closing and opening the device " + std::to_string(Median(device) * 1000).substr(0, 5) + " ms");
}

void BM_KeyToFirstSound_OwnVoice_SoundServer(benchmark::State& state) { KeyToFirstSound(state, false, true); }
void BM_KeyToFirstSound_Quira_SoundServer(benchmark::State& state) { KeyToFirstSound(state, true, true); }
void BM_KeyToFirstSound_OwnVoice_NullDevice(benchmark::State& state) { KeyToFirstSound(state, false, false); }
void BM_KeyToFirstSound_Quira_NullDevice(benchmark::State& state) { KeyToFirstSound(state, true, false); }
// Each peer voice is chosen once (see EspeakPeer::Start): the own voice's runs come first.
BENCHMARK(BM_KeyToFirstSound_OwnVoice_SoundServer)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyToFirstSound_OwnVoice_NullDevice)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyToFirstSound_Quira_SoundServer)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyToFirstSound_Quira_NullDevice)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
