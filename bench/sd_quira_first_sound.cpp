// Speech Dispatcher with Quira against Speech Dispatcher with espeak-ng and MBROLA's br4: from
// a client's SPEAK to the first sound on the sound server. A private daemon loads both output
// modules (sd_quira plays through the sound server itself, the espeak-ng module hands its
// samples to the daemon, which plays them); a recorder on the null sink's monitor notes when
// sound arrives, and how long it goes on after a STOP sent a fifth of a second into the speech.
// Rounds alternate the two modules on the same text; the first are warm-up.
#include <libspeechd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "bench/peer.h"

namespace {

using namespace falare::bench;
namespace fs = std::filesystem;

constexpr int kWarmUp = 2;
constexpr int kRounds = 11;
const char* const kText = "Bom dia. O volume está em cinquenta por cento.";

// Time of the latest loud chunk on the monitor, in steady-clock nanoseconds.
std::atomic<std::int64_t> gLastLoud{0};

std::int64_t Now() { return Clock::now().time_since_epoch().count(); }

// parec on the monitor, raw 16-bit mono, read by a thread of its own.
struct Recorder {
  pid_t pid = -1;
  int fd = -1;
  std::thread reader;
  bool Start() {
    pid = SpawnReadingOutput({"parec", "--latency-msec=5", "-d", "falso.monitor", "--raw", "--format=s16le",
                              "--channels=1", "--rate=16000"},
                             fd);
    if (pid < 0) return false;
    reader = std::thread([this] {
      std::int16_t buffer[160];  // 10 ms
      for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        if (NonSilent16(buffer, static_cast<std::size_t>(n) / 2)) gLastLoud = Now();
    });
    return true;
  }
  ~Recorder() {
    if (pid > 0) kill(pid, SIGTERM);
    if (reader.joinable()) reader.join();
    if (fd >= 0) close(fd);
    if (pid > 0) waitpid(pid, nullptr, 0);
  }
};

// Waits up to `seconds` for the condition, looking every millisecond.
template <typename F>
bool WaitUntil(double seconds, F done) {
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

void BM_SpeechDispatcherFirstSound(benchmark::State& state) {
  const std::string module = BinDirectory() + "/sd_quira";
  const char* espeakConf = "/etc/speech-dispatcher/modules/espeak-ng-mbrola.conf";
  if (!std::getenv("PULSE_SERVER") || !fs::exists(module) || !fs::exists(espeakConf) ||
      !fs::exists("/usr/share/mbrola/br4/br4")) {
    state.SkipWithError("needs the private sound server, sd_quira, the espeak-ng module and br4");
    return;
  }
  const fs::path dir = fs::temp_directory_path() / ("falare-bench-sd-" + std::to_string(getpid()));
  fs::create_directories(dir / "conf" / "modules");
  fs::create_directories(dir / "log");
  fs::copy_file(BinDirectory() + "/../share/falare/speech-dispatcher/quira.conf",
                dir / "conf" / "modules" / "quira.conf", fs::copy_options::overwrite_existing);
  std::ofstream(dir / "conf" / "speechd.conf")
      << "AudioOutputMethod \"pulse\"\nDefaultLanguage \"pt-BR\"\n"
      << "AddModule \"quira\" \"" << module << "\" \"" << (dir / "conf/modules/quira.conf").string() << "\"\n"
      << "AddModule \"espeak-ng-mbrola\" \"sd_espeak-ng-mbrola\" \"" << espeakConf << "\"\n"
      << "DefaultModule quira\n";
  const std::string sock = (dir / "sock").string();
  Child daemon;
  daemon.Start({"speech-dispatcher", "-d", "-t", "0", "-C", (dir / "conf").string(), "-c",
                "unix_socket", "-S", sock, "-P", (dir / "pid").string(), "-L", (dir / "log").string()});
  daemon.Wait();  // it goes to the background
  std::string failure;
  SPDConnection* c = nullptr;
  Recorder recorder;
  if (!WaitUntil(10, [&] { return fs::exists(sock); })) {
    failure = "speech-dispatcher did not start";
  } else {
    setenv("SPEECHD_ADDRESS", ("unix_socket:" + sock).c_str(), 1);
    char* error = nullptr;
    SPDConnectionAddress* address = spd_get_default_address(&error);
    c = address ? spd_open2("bench", "sd_quira", nullptr, SPD_MODE_THREADED, address, 0, &error) : nullptr;
    if (!c) failure = std::string("no connection: ") + (error ? error : "?");
    if (!recorder.Start()) failure = "parec did not start";
  }

  struct Side {
    const char* module;
    const char* voice;
    std::vector<double> ms, stopMs;
  };
  Side sides[2] = {{"quira", "br4", {}, {}}, {"espeak-ng-mbrola", "brazil-mbrola-4", {}, {}}};
  for (auto _ : state) {
    for (int round = 0; failure.empty() && round < kWarmUp + kRounds; ++round) {
      for (Side& side : sides) {
        spd_set_output_module(c, side.module);
        spd_set_language(c, "pt-BR");
        spd_set_synthesis_voice(c, side.voice);
        // Silence first, so that the sound measured is this message's.
        if (!WaitUntil(10, [] { return Now() - gLastLoud.load() > 300'000'000; })) {
          failure = "the monitor never went quiet";
          break;
        }
        const std::int64_t start = Now();
        if (spd_say(c, SPD_TEXT, kText) < 0) {
          failure = std::string("spd_say failed for ") + side.module;
          break;
        }
        if (!WaitUntil(10, [&] { return gLastLoud.load() > start; })) {
          failure = std::string("no sound from ") + side.module;
          break;
        }
        const std::int64_t heard = gLastLoud.load();
        // A fifth of a second into the speech, STOP: how long the sound goes on.
        WaitUntil(0.2, [] { return false; });
        const std::int64_t stop = Now();
        spd_stop(c);
        if (!WaitUntil(10, [] { return Now() - gLastLoud.load() > 300'000'000; })) {
          failure = std::string("no silence after a stop of ") + side.module;
          break;
        }
        if (round >= kWarmUp) {
          side.ms.push_back((heard - start) / 1e6);
          side.stopMs.push_back(std::max<std::int64_t>(gLastLoud.load() - stop, 0) / 1e6);
        }
      }
    }
    if (failure.empty()) state.SetIterationTime(Median(sides[0].ms) / 1000);
  }
  if (c) spd_close(c);
  std::string pidText;
  if (std::ifstream(dir / "pid") >> pidText) {
    const pid_t pid = std::atoi(pidText.c_str());
    if (pid > 0) kill(pid, SIGTERM);
    WaitUntil(5, [&] { return kill(pid, 0) != 0; });
  }
  fs::remove_all(dir);
  if (!failure.empty()) {
    state.SkipWithError(failure.c_str());
    return;
  }
  ReportPair(state, "Speech Dispatcher: SPEAK to first sound on the server, Quira module", Median(sides[0].ms),
             Median(sides[1].ms), "ms", "espeak-ng module with mb-br4", sides[0].ms.size());
  ReportPair(state, "Speech Dispatcher: STOP to silence on the server, Quira module", Median(sides[0].stopMs),
             Median(sides[1].stopMs), "ms", "espeak-ng module with mb-br4", sides[0].stopMs.size());
}
BENCHMARK(BM_SpeechDispatcherFirstSound)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
