// Quira writing a long text to a WAV file, against espeak-ng driving the same MBROLA voice
// (espeak-ng -v mb-br4 -w). Both commands are timed as whole processes; QuiraSpeak is also
// timed inside the process. Compare BM_QuiraCommand with BM_EspeakNgMbrolaCommand.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/text.h"
#include "speech/quira/diphone_probe.h"
#include "speech/quira/quira.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace falare;

const char* kParagraph =
    "O volume da música está em cinquenta por cento, e o microfone está desligado. "
    "Você quer aumentar o som das caixas? Escolha a linha de saída e pressione Enter. "
    "Os controles mostram o nome, o valor atual e os limites de cada canal; use as setas "
    "para mudar o valor e confirme no fim. Obrigado por usar o programa!";

std::string LongText() {
  std::string t;
  for (int i = 0; i < 12; ++i) t += std::string(kParagraph) + " ";
  return t;
}

// A data root with the build's data and a diphone list (probed when the build has none),
// removed when the benchmark ends.
struct RemovedAtExit {
  std::string path;
  ~RemovedAtExit() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

const std::string& DataDir() {
  static RemovedAtExit cleanup;
  static const std::string dir = [] {
    fs::path d = fs::temp_directory_path() / ("quira_bench_" + std::to_string(getpid()));
    fs::create_directories(d / "quira");
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(platform::DataRoot() + "/quira", ec))
      fs::copy_file(e.path(), d / "quira" / e.path().filename(),
                    fs::copy_options::overwrite_existing, ec);
    if (!fs::exists(d / "quira" / "portug.dfn")) {
      std::string error;
      ProbeDiphonesToFile(QuiraFindDatabase("br4"), (d / "quira" / "portug.dfn").string(), error);
    }
    cleanup.path = d.string();
    return d.string();
  }();
  return dir;
}

int Run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_QuiraSpeakToFile(benchmark::State& state) {
  const std::string q = DataDir() + "/quira/";
  const std::string out = DataDir() + "/speak.wav";
  QuiraSetOutputFile(out);
  if (!QuiraOpen("br4", q + "portug.nrl", q + "portug.exc", q + "portug.abr", q + "portug.pro",
                 q + "portug.dfn")) {
    state.SkipWithError("QuiraOpen failed");
    return;
  }
  const std::string text = Utf8ToCp1252(LongText());
  for (auto _ : state)
    if (!QuiraSpeak(text)) state.SkipWithError("QuiraSpeak failed");
  QuiraClose();
  state.counters["chars"] = static_cast<double>(text.size());
}
BENCHMARK(BM_QuiraSpeakToFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_QuiraCommand(benchmark::State& state) {
  const std::string quira = fs::path(platform::ProgramPath()).parent_path().string() + "/quira";
  setenv("FALARE_DATA", DataDir().c_str(), 1);
  const std::string out = DataDir() + "/command.wav";
  for (auto _ : state)
    if (Run({quira, "-o", out, LongText()}) != 0) state.SkipWithError("quira failed");
}
BENCHMARK(BM_QuiraCommand)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_EspeakNgMbrolaCommand(benchmark::State& state) {
  const std::string out = DataDir() + "/espeak.wav";
  for (auto _ : state)
    if (Run({"espeak-ng", "-v", "mb-br4", "-w", out, LongText()}) != 0)
      state.SkipWithError("espeak-ng failed");
}
BENCHMARK(BM_EspeakNgMbrolaCommand)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
