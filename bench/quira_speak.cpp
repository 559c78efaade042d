// Quira against espeak-ng driving the same MBROLA voice, on a long text (about 600 words): the
// commands `quira -o OUT.wav TEXT` and `espeak-ng -v mb-br4 -w OUT.wav TEXT`, each timed as a
// whole process from start to exit. Rounds alternate the two; the first rounds are warm-up.
// The counters also give each side's sound length divided by its time (x real time).
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "bench/peer.h"

namespace {

using namespace falare::bench;
namespace fs = std::filesystem;

constexpr int kWarmUp = 1;
constexpr int kRounds = 7;

// Seconds of sound in a 16-bit mono WAV file of the rate (its data after the 44-byte header).
double SoundSeconds(const fs::path& wav, int rate) {
  std::error_code ec;
  const auto size = fs::file_size(wav, ec);
  return ec || size < 44 ? 0 : static_cast<double>(size - 44) / 2 / rate;
}

void BM_QuiraLongTextCommand(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("falare-bench-quira-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string text = LongPortugueseText();
  std::vector<double> ours, theirs, ourRt, theirRt;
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
      ours.push_back(a.seconds);
      theirs.push_back(b.seconds);
      ourRt.push_back(SoundSeconds(dir / "quira.wav", 16000) / a.seconds);
      theirRt.push_back(SoundSeconds(dir / "espeak.wav", 16000) / b.seconds);
    }
    if (failure.empty()) state.SetIterationTime(Median(ours));
  }
  fs::remove_all(dir);
  if (!failure.empty()) {
    state.SkipWithError(failure.c_str());
    return;
  }
  state.counters["ours_x_realtime"] = Median(ourRt);
  state.counters["peer_x_realtime"] = Median(theirRt);
  std::ostringstream note;
  note.precision(3);
  note << "x real time: ours " << Median(ourRt) << ", espeak-ng " << Median(theirRt);
  ReportPair(state, "Quira on a long text (whole command)", Median(ours) * 1000, Median(theirs) * 1000, "ms",
             "espeak-ng -v mb-br4", ours.size(), note.str());
}
BENCHMARK(BM_QuiraLongTextCommand)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
