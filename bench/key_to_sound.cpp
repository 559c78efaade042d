// SPDX-License-Identifier: GPL-3.0-or-later
// Key press to the first audible sample at the speaker, against espeak-ng playing the same item
// to the same sink.
//
// Ours: a spoken menu of the front-end runs on the program's thread, on the headless console,
// with the real voice (the own voice, or Quira driving MBROLA) and the real SDL wave device on
// the private sound server. A second thread presses Down or Up: the clock starts when the key's
// messages enter the console's queue and stops at the first audible sample recorded from the
// null sink's monitor (bench/monitor.h, which also takes out the recorder's own delay). The time
// to the first loud block handed to the wave device is kept too, as the program's share.
// Peer: espeak-ng's library with its own audio output (AUDIO_OUTPUT_PLAYBACK, to the same sink):
// from espeak_Synth of the item's text to the first audible sample on the same monitor. The
// library, not the command, so that neither side pays for starting a process: both are already
// running when the user acts. "pt-br" (its own voice) against the own voice, "mb-br4" (the same
// MBROLA voice) against Quira, and pt-br against Quira too (the target for both voices). Each
// round is ours, then each peer, each after the sink has gone quiet; the first rounds are
// warm-up and not counted.
#include <poll.h>
#include <unistd.h>

#include <iostream>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "bench/monitor.h"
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
using std::chrono::milliseconds;

constexpr int kWarmUp = 3;
constexpr int kRounds = 15;
// Silence this long at the monitor means the item (ours or the peer's) has been said to its end.
constexpr milliseconds kQuiet{400};

// Items as a mixer's menus show them.
const char* const kItems[] = {"Volume principal",  "Microfone",         "Alto-falantes",
                              "Fones de ouvido",   "Entrada de linha",  "Saída digital",
                              "Navegador de internet", "Reprodutor de música"};
constexpr int kItemCount = sizeof kItems / sizeof kItems[0];

// The first loud block handed to the wave device after Arm: the program's share of the time.
struct Probe {
  std::mutex mutex;
  bool armed = false;
  Clock::time_point written{};
  void Arm() {
    std::lock_guard lock(mutex);
    armed = true;
    written = {};
  }
  void Written(const std::uint8_t* d, std::uint32_t n, std::uint16_t bits) {
    {
      std::lock_guard lock(mutex);
      if (!armed || written != Clock::time_point{}) return;
    }
    const bool loud = bits == 16 ? NonSilent16(reinterpret_cast<const std::int16_t*>(d), n / 2) : NonSilent8(d, n);
    if (!loud) return;
    const auto now = Clock::now();
    std::lock_guard lock(mutex);
    if (written == Clock::time_point{}) written = now;
  }
  Clock::time_point Take() {
    std::lock_guard lock(mutex);
    armed = false;
    return written;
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
  std::uint32_t Close() override { return inner_->Close(); }
  void SetLooping() override { inner_->SetLooping(); }
  std::uint64_t Serial() const override { return inner_->Serial(); }
  std::uint64_t BytesPlayed() const override { return inner_->BytesPlayed(); }

 private:
  std::unique_ptr<platform::WaveDevice> inner_;
  std::uint16_t bits_;
};

void UseProbedSdlDevices() {
  platform::SetWaveDeviceFactory([](const platform::WaveFormat& f, std::unique_ptr<platform::WaveDevice>& d) {
    std::unique_ptr<platform::WaveDevice> inner;
    std::string error;
    const std::uint32_t r = platform::OpenSdlWaveDevice(f, inner, error);
    if (r != 0) return r;
    d = std::make_unique<ProbedDevice>(std::move(inner), f.bits);
    return std::uint32_t{0};
  });
}

// espeak-ng's library playing through its own audio output (pcaudiolib, to the sound server in
// PULSE_SERVER), in a process of its own: this program run as `--speak-peer VOICE`, started once
// and kept, like a screen reader's synthesizer, reading one text per line and answering "done"
// when it has been played. Its own process keeps its MBROLA and its threads apart from ours (in
// our process, espeak-ng's asynchronous mode hung in its own condition variables beside the
// program's MBROLA); writing a line to it costs a few microseconds.
class EspeakPlayer {
 public:
  EspeakPlayer() = default;
  EspeakPlayer(const EspeakPlayer&) = delete;
  EspeakPlayer& operator=(const EspeakPlayer&) = delete;
  ~EspeakPlayer() { Stop(); }
  bool Start(const char* voice) {
    if (pid_ > 0) return true;
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return false;
    if (pipe2(out, O_CLOEXEC) != 0) {
      close(in[0]);
      close(in[1]);
      return false;
    }
    const std::string self = platform::ProgramPath();
    const char* argv[] = {self.c_str(), "--speak-peer", voice, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const int r = posix_spawn(&pid_, self.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
    if (r != 0) {
      pid_ = -1;
      return false;
    }
    return Answer(std::chrono::seconds(20)) == "ready";
  }
  // Hands the text over (the clock's start); the sound plays meanwhile.
  bool Say(const std::string& utf8) {
    const std::string line = utf8 + "\n";
    return write(to_, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  }
  // Waits until it has been played (bounded).
  bool Finish() { return Answer(std::chrono::seconds(20)) == "done"; }
  void Stop() {
    if (to_ >= 0) close(to_);  // end of input: the helper ends
    if (pid_ > 0) {
      const auto until = Clock::now() + std::chrono::seconds(5);
      int status = 0;
      while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (Clock::now() > until) {
          kill(pid_, SIGKILL);
          waitpid(pid_, &status, 0);
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    if (from_ >= 0) close(from_);
    pid_ = -1;
    to_ = from_ = -1;
  }

 private:
  // The helper's next line, or "" when none came in time.
  std::string Answer(std::chrono::seconds limit) {
    const auto until = Clock::now() + limit;
    for (;;) {
      if (auto nl = pending_.find('\n'); nl != std::string::npos) {
        std::string line = pending_.substr(0, nl);
        pending_.erase(0, nl + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0) return "";
      pollfd p{from_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char buffer[256];
      const ssize_t n = read(from_, buffer, sizeof buffer);
      if (n <= 0) return "";
      pending_.append(buffer, static_cast<std::size_t>(n));
    }
  }
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  std::string pending_;
};

// The helper's side: speaks each line of standard input with `voice`, playing it itself
// (synchronous playback: espeak_Synth returns when the sound has been played).
int SpeakPeer(const char* voice) {
  // Nothing of the program's (its MBROLA's pipes, its sound server connection) is held here.
  for (int fd = 3; fd < 1024; ++fd) close(fd);
  if (espeak_Initialize(AUDIO_OUTPUT_SYNCH_PLAYBACK, 0, nullptr, espeakINITIALIZE_DONT_EXIT) <= 0 ||
      espeak_SetVoiceByName(voice) != EE_OK)
    return 1;
  std::printf("ready\n");
  std::fflush(stdout);
  for (std::string line; std::getline(std::cin, line);) {
    espeak_Synth(line.c_str(), line.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
    std::printf("done\n");
    std::fflush(stdout);
  }
  return 0;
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

void KeyToFirstSound(benchmark::State& state, bool quira) {
  if (!std::getenv("PULSE_SERVER") || platform::ChooseSdlAudioDriver().empty()) {
    state.SkipWithError("no private sound server (bench/run starts one)");
    return;
  }
  MonitorRecorder ear;
  std::string failure;
  if (!ear.Start(failure)) {
    failure = "cannot record the sink's monitor: " + failure;
    state.SkipWithError(failure.c_str());
    return;
  }
  const fs::path dir = fs::temp_directory_path() / ("falare-bench-key-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  platform::SetConfigFileOverride(WriteConfig(dir, quira).string());
  UseProbedSdlDevices();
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
  // The peers: the same voice first, then (for Quira) espeak-ng's own Brazilian voice.
  std::vector<const char*> peerVoices = {quira ? "mb-br4" : "pt-br"};
  if (quira) peerVoices.push_back("pt-br");
  std::vector<EspeakPlayer> peers(peerVoices.size());
  std::vector<std::vector<double>> theirs(peerVoices.size());
  std::vector<double> ours, toDevice;
  if (quira && !EngineActive) failure = "Quira could not start (is mbrola-br4 installed, and gen-data run?)";
  for (auto _ : state) {
    if (!failure.empty()) break;
    // The menu announces its first item on opening: hear it, and let it end.
    ear.Arm();
    std::thread presser([&] {
      for (std::size_t k = 0; k < peers.size() && failure.empty(); ++k)
        if (!peers[k].Start(peerVoices[k]))
          failure = std::string("espeak-ng could not start the voice ") + peerVoices[k];
      if (failure.empty() && ear.WaitFirstLoud(milliseconds(15000)) == Clock::time_point{})
        failure = "the menu's opening was not heard at the monitor";
      int current = 1, step = 1;
      for (int round = 0; failure.empty() && round < kWarmUp + kRounds; ++round) {
        if (current + step < 1 || current + step > kItemCount) step = -step;
        current += step;
        if (ear.WaitQuiet(kQuiet, milliseconds(15000)) == Clock::time_point{}) {
          failure = "the sink never went quiet before a key";
          break;
        }
        probe.Arm();
        ear.Arm();
        const auto pressed = Clock::now();
        PostKey(step > 0 ? "Down" : "Up");
        const auto heard = ear.WaitFirstLoud(milliseconds(10000));
        const auto written = probe.Take();
        if (heard == Clock::time_point{}) {
          failure = "no sound was heard at the monitor after a key";
          break;
        }
        // Our item is said to its end before a peer says the same text, and each peer's
        // before the next.
        std::vector<double> peerSeconds;
        for (std::size_t k = 0; k < peers.size() && failure.empty(); ++k) {
          const std::string name = std::string("espeak-ng ") + peerVoices[k];
          if (ear.WaitQuiet(kQuiet, milliseconds(15000)) == Clock::time_point{}) {
            failure = k == 0 ? "our item did not end" : "the sink never went quiet before " + name;
            break;
          }
          ear.Arm();
          const auto handed = Clock::now();
          if (!peers[k].Say(kItems[current - 1])) {
            failure = name + " is gone";
            break;
          }
          const auto peerHeard = ear.WaitFirstLoud(milliseconds(10000));
          if (peerHeard == Clock::time_point{}) {
            failure = name + " was not heard at the monitor";
            break;
          }
          if (!peers[k].Finish()) {
            failure = name + " did not finish its item";
            break;
          }
          peerSeconds.push_back(Seconds(peerHeard - handed));
        }
        if (!failure.empty()) break;
        if (round >= kWarmUp) {
          ours.push_back(Seconds(heard - pressed));
          toDevice.push_back(written == Clock::time_point{} ? NAN : Seconds(written - pressed));
          for (std::size_t k = 0; k < peers.size(); ++k) theirs[k].push_back(peerSeconds[k]);
        }
      }
      PostKey("Esc");
    });
    OpenMenu(10, 5, 30, kItemCount, 1);
    for (const char* item : kItems) AddMenuItem("", Utf8ToCp1252(item));
    RunMenu();
    presser.join();
  }
  for (EspeakPlayer& peer : peers) peer.Stop();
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
  const double ourMs = Median(ours) * 1000, deviceMs = Median(toDevice) * 1000;
  state.SetIterationTime(Median(ours));
  state.counters["ours_to_wave_device_ms"] = deviceMs;
  state.counters["recorder_correction_ms"] = ear.MedianCorrectionMs();
  const std::string voice = quira ? "Quira" : "own voice";
  char note[160];
  std::snprintf(note, sizeof note, "of ours, %.3g ms to the wave device; recorder correction %.2g ms", deviceMs,
                ear.MedianCorrectionMs());
  for (std::size_t k = 0; k < peers.size(); ++k) {
    // Target: within 1.5 times espeak-ng pt-br on the same item.
    const bool ptBr = std::string(peerVoices[k]) == "pt-br";
    ReportPair(state, "key press to first audible sample, " + voice, ourMs, Median(theirs[k]) * 1000, "ms",
               std::string("espeak-ng ") + peerVoices[k] + " (library, own audio output)", ours.size(),
               k == 0 ? note : "", k == 0 ? "" : std::string("vs_") + peerVoices[k], ptBr ? 1.5 : NAN);
  }
}

void BM_KeyToFirstSound_OwnVoice(benchmark::State& state) { KeyToFirstSound(state, false); }
void BM_KeyToFirstSound_Quira(benchmark::State& state) { KeyToFirstSound(state, true); }
BENCHMARK(BM_KeyToFirstSound_OwnVoice)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyToFirstSound_Quira)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--speak-peer") return SpeakPeer(argv[2]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
