// Peak memory (largest resident set of the process and of the children it waited for, from
// wait4), against espeak-ng speaking the same text:
// - a whole mixerfal session (headless console, own voice, the sound server when one answers,
//   a virtual mixer): start-up, walking the property and device menus, a control's form, and
//   out; the peer is `espeak-ng -v pt-br` speaking every text the session spoke (read from the
//   session's speech log), aloud on the same sound server, or to standard output (discarded)
//   when there is none;
// - Quira writing a long text to a WAV file, against `espeak-ng -v mb-br4 -w` for the same text.
// Rounds alternate ours and the peer; the first round is warm-up.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "bench/peer.h"
#include "platform/paths.h"
#include "platform/wave_device.h"

namespace {

using namespace falare;
using namespace falare::bench;
namespace fs = std::filesystem;

constexpr int kWarmUp = 1;
constexpr int kRounds = 3;

fs::path TempDir(const char* name) {
  const fs::path dir = fs::temp_directory_path() / (std::string("falare-bench-") + name + "-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

// The texts a speech log says were spoken ("text: ..." lines), one per line.
std::string SpokenTexts(const fs::path& log) {
  std::ifstream in(log);
  std::string out;
  for (std::string line; std::getline(in, line);) {
    const auto at = line.find(" text: ");
    if (at != std::string::npos) out += line.substr(at + 7) + "\n";
  }
  return out;
}

void BM_PeakMemory_MixerSession(benchmark::State& state) {
  const fs::path dir = TempDir("memory");
  WriteVirtualMixer((dir / "placa.json").string());
  fs::copy_file(platform::DataRoot() + "/FALARE.INI", dir / "FALARE.INI", fs::copy_options::overwrite_existing);
  // Each key waits for the speech before it to end.
  std::ofstream(dir / "keys") << "wait:9000 Down wait:3000 Enter wait:4000 Enter wait:4000 Enter wait:5000 "
                                 "Esc wait:3000 Esc wait:3000 Esc wait:3000 Esc\n";
  const bool server = !platform::ChooseSdlAudioDriver().empty();
  std::vector<double> ours, theirs;
  std::string failure;
  for (auto _ : state) {
    for (int round = 0; round < kWarmUp + kRounds && failure.empty(); ++round) {
      fs::remove(dir / "speech.log");
      const RunResult a = RunCommand({BinDirectory() + "/mixerfal", "--console=headless",
                                      "--keys=" + (dir / "keys").string(),
                                      std::string("--audio=") + (server ? "auto" : "null"),
                                      "--mixer=virtual:" + (dir / "placa.json").string(),
                                      "--config=" + (dir / "FALARE.INI").string(),
                                      "--speech-log=" + (dir / "speech.log").string()});
      const std::string texts = SpokenTexts(dir / "speech.log");
      if (a.status != 0 || texts.empty()) {
        failure = "the mixerfal session failed (exit " + std::to_string(a.status) + ")";
        break;
      }
      std::vector<std::string> peer{"espeak-ng", "-v", "pt-br"};
      if (!server) peer.push_back("--stdout");
      peer.push_back(texts);
      const RunResult b = RunCommand(peer);
      if (b.status != 0) {
        failure = "espeak-ng failed";
        break;
      }
      if (round < kWarmUp) continue;
      ours.push_back(static_cast<double>(a.peakKiB) / 1024);
      theirs.push_back(static_cast<double>(b.peakKiB) / 1024);
    }
  }
  fs::remove_all(dir);
  if (!failure.empty()) {
    state.SkipWithError(failure.c_str());
    return;
  }
  state.SetLabel(server ? "sound server" : "no sound server: null device / standard output");
  ReportPair(state, "peak memory, whole mixerfal session (own voice)", Median(ours), Median(theirs), "MiB",
             "espeak-ng -v pt-br speaking the session's texts", ours.size());
}
BENCHMARK(BM_PeakMemory_MixerSession)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PeakMemory_QuiraLongText(benchmark::State& state) {
  const fs::path dir = TempDir("memory-quira");
  const std::string text = LongPortugueseText();
  std::vector<double> ours, theirs;
  std::string failure;
  for (auto _ : state) {
    for (int round = 0; round < kWarmUp + kRounds; ++round) {
      const RunResult a = RunCommand({BinDirectory() + "/quira", "-o", (dir / "quira.wav").string(), text});
      const RunResult b = RunCommand({"espeak-ng", "-v", "mb-br4", "-w", (dir / "espeak.wav").string(), text});
      if (a.status != 0 || b.status != 0) {
        failure = a.status != 0 ? "quira failed" : "espeak-ng -v mb-br4 failed";
        break;
      }
      if (round < kWarmUp) continue;
      ours.push_back(static_cast<double>(a.peakKiB) / 1024);
      theirs.push_back(static_cast<double>(b.peakKiB) / 1024);
    }
  }
  fs::remove_all(dir);
  if (!failure.empty()) {
    state.SkipWithError(failure.c_str());
    return;
  }
  ReportPair(state, "peak memory, Quira speaking a long text to a file", Median(ours), Median(theirs), "MiB",
             "espeak-ng -v mb-br4 -w", ours.size());
}
BENCHMARK(BM_PeakMemory_QuiraLongText)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
