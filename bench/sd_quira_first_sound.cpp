// SPDX-License-Identifier: GPL-3.0-or-later
// Speech Dispatcher with the Quira module against the same daemon with its peers: the espeak-ng
// module, the espeak-ng module with MBROLA's br4 (the voice Quira drives) and, when installed,
// RHVoice's Brazilian voice. A private daemon loads them all and plays to the private sound
// server; the null sink's monitor is the ear (bench/monitor.h).
//
// SPEAK to first sound: from the moment the client hands the message over (spd_say, which writes
// SPEAK and the text) to the first audible sample played by the sink. STOP to silence: a fifth of
// a second after that first sample the client sends STOP (spd_stop); from then to the last
// audible sample played. A short text and one long sentence; rounds go through every module on
// the same text, the module that starts changing from round to round; the first rounds are
// warm-up.
#include <libspeechd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "bench/monitor.h"
#include "bench/peer.h"

namespace {

using namespace falare::bench;
namespace fs = std::filesystem;
using std::chrono::milliseconds;

constexpr int kWarmUp = 2;
constexpr int kRounds = 11;
constexpr milliseconds kQuiet{300};
constexpr milliseconds kIntoSpeech{200};

struct Text {
  const char* key;
  const char* name;
  const char* utf8;
};
const Text kTexts[] = {
    {"short", "short text", "Volume em cinquenta por cento."},
    {"long", "one long sentence",
     "O volume da música está em cinquenta por cento e o microfone está desligado, então escolha a linha de "
     "saída, pressione Enter e use as setas para mudar o valor de cada canal antes de confirmar no fim."},
};
constexpr int kTextCount = sizeof kTexts / sizeof kTexts[0];

struct Module {
  std::string name;    // as the daemon knows it
  std::string label;   // as the figures name it
  std::string binary;  // AddModule's binary
  std::string conf;    // its configuration, copied into the run's directory
  std::string voice;   // the Brazilian voice
  std::vector<double> firstMs[kTextCount], stopMs[kTextCount];
};

// Processes whose command line holds `dir` (the daemon and its modules, which carry their
// configuration's path): stopped by pid, first politely.
void StopProcessesOf(const fs::path& dir) {
  auto find = [&] {
    std::vector<pid_t> pids;
    for (const auto& e : fs::directory_iterator("/proc")) {
      const std::string n = e.path().filename();
      if (n.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream in(e.path() / "cmdline", std::ios::binary);
      std::string cmd((std::istreambuf_iterator<char>(in)), {});
      if (cmd.find(dir.string()) != std::string::npos && std::atoi(n.c_str()) != getpid())
        pids.push_back(std::atoi(n.c_str()));
    }
    return pids;
  };
  for (pid_t p : find()) kill(p, SIGTERM);
  const auto until = Clock::now() + std::chrono::seconds(3);
  while (!find().empty() && Clock::now() < until) std::this_thread::sleep_for(milliseconds(50));
  for (pid_t p : find()) kill(p, SIGKILL);  // a daemon stuck on its sound server needs this
}

void BM_SpeechDispatcher(benchmark::State& state) {
  const std::string quira = BinDirectory() + "/sd_quira";
  const std::string quiraConf = BinDirectory() + "/../share/falare/speech-dispatcher/quira.conf";
  const char* const etc = "/etc/speech-dispatcher/modules/";
  std::string failure;
  if (!std::getenv("PULSE_SERVER")) failure = "no private sound server (bench/run starts one)";
  else if (!fs::exists(quira) || !fs::exists(quiraConf)) failure = "sd_quira is not built (" + quira + ")";
  else if (!fs::exists(std::string(etc) + "espeak-ng-mbrola.conf") || !fs::exists("/usr/share/mbrola/br4/br4"))
    failure = "the espeak-ng module or MBROLA's br4 is not installed";
  if (!failure.empty()) {
    state.SkipWithError(failure.c_str());
    return;
  }
  std::vector<Module> modules = {
      {"quira", "Quira", quira, quiraConf, "br4", {}, {}},
      {"espeak-ng-mbrola", "espeak-ng-mbrola (mb-br4)", "sd_espeak-ng-mbrola", std::string(etc) + "espeak-ng-mbrola.conf",
       "brazil-mbrola-4", {}, {}},
      {"espeak-ng", "espeak-ng (pt-br)", "sd_espeak-ng", std::string(etc) + "espeak-ng.conf", "Portuguese (Brazil)",
       {}, {}},
  };
  const bool rhvoice = fs::exists("/usr/lib/speech-dispatcher-modules/sd_rhvoice") &&
                       fs::exists(std::string(etc) + "rhvoice.conf") &&
                       (fs::exists("/usr/share/RHVoice/voices/Leticia-F123") ||
                        fs::exists("/usr/share/RHVoice/voices/leticia-f123"));
  if (rhvoice)
    modules.push_back({"rhvoice", "RHVoice (Leticia-F123)", "sd_rhvoice", std::string(etc) + "rhvoice.conf",
                       "Leticia-F123", {}, {}});
  else
    std::fprintf(stderr, "== Speech Dispatcher: RHVoice is not installed (rhvoice-brazilian-portuguese, "
                         "speech-dispatcher-rhvoice): its figures are skipped\n");

  const fs::path dir = fs::temp_directory_path() / ("falare-bench-sd-" + std::to_string(getpid()));
  fs::create_directories(dir / "conf" / "modules");
  fs::create_directories(dir / "log");
  std::ofstream conf(dir / "conf" / "speechd.conf");
  conf << "AudioOutputMethod \"pulse\"\nDefaultLanguage \"pt-BR\"\nDefaultRate 0\n";
  for (const Module& m : modules) {
    const fs::path copy = dir / "conf" / "modules" / (m.name + ".conf");
    fs::copy_file(m.conf, copy, fs::copy_options::overwrite_existing);
    conf << "AddModule \"" << m.name << "\" \"" << m.binary << "\" \"" << copy.string() << "\"\n";
  }
  conf << "DefaultModule quira\n";
  conf.close();

  MonitorRecorder ear;
  SPDConnection* c = nullptr;
  const std::string sock = (dir / "sock").string();
  Child daemon;
  daemon.Start({"speech-dispatcher", "-d", "-t", "0", "-C", (dir / "conf").string(), "-c", "unix_socket", "-S",
                sock, "-P", (dir / "pid").string(), "-L", (dir / "log").string()});
  daemon.Wait();  // it goes to the background
  const auto until = Clock::now() + std::chrono::seconds(10);
  while (!fs::exists(sock) && Clock::now() < until) std::this_thread::sleep_for(milliseconds(10));
  if (!fs::exists(sock)) {
    failure = "speech-dispatcher did not start (its log: " + (dir / "log").string() + ")";
  } else if (!ear.Start(failure)) {
    failure = "cannot record the sink's monitor: " + failure;
  } else {
    setenv("SPEECHD_ADDRESS", ("unix_socket:" + sock).c_str(), 1);
    char* error = nullptr;
    SPDConnectionAddress* address = spd_get_default_address(&error);
    c = address ? spd_open2("bench", "sd_quira", nullptr, SPD_MODE_THREADED, address, 0, &error) : nullptr;
    if (!c) failure = std::string("no connection to speech-dispatcher: ") + (error ? error : "?");
  }

  for (auto _ : state) {
    for (int round = 0; failure.empty() && round < kWarmUp + kRounds; ++round) {
      for (int t = 0; failure.empty() && t < kTextCount; ++t) {
        for (std::size_t k = 0; failure.empty() && k < modules.size(); ++k) {
          Module& m = modules[(k + static_cast<std::size_t>(round)) % modules.size()];
          if (spd_set_output_module(c, m.name.c_str()) != 0 || spd_set_language(c, "pt-BR") != 0 ||
              spd_set_synthesis_voice(c, m.voice.c_str()) != 0) {
            failure = "the daemon refused the module or voice " + m.name + "/" + m.voice;
            break;
          }
          // Silence first, so that the sound measured is this message's.
          if (ear.WaitQuiet(kQuiet, milliseconds(10000)) == Clock::time_point{}) {
            failure = "the sink never went quiet";
            break;
          }
          ear.Arm();
          const auto start = Clock::now();
          if (spd_say(c, SPD_TEXT, kTexts[t].utf8) < 0) {
            failure = "SPEAK failed for " + m.name;
            break;
          }
          const auto heard = ear.WaitFirstLoud(milliseconds(10000));
          if (heard == Clock::time_point{}) {
            failure = "no sound from the module " + m.name + " (its log: " + (dir / "log").string() + ")";
            break;
          }
          std::this_thread::sleep_until(heard + kIntoSpeech);
          const auto stop = Clock::now();
          spd_stop(c);
          const auto last = ear.WaitQuiet(kQuiet, milliseconds(10000));
          if (last == Clock::time_point{}) {
            failure = "the sound went on after STOP for the module " + m.name;
            break;
          }
          if (round >= kWarmUp) {
            m.firstMs[t].push_back(Seconds(heard - start) * 1000);
            m.stopMs[t].push_back(std::max(Seconds(last - stop), 0.0) * 1000);
          }
        }
      }
    }
    if (failure.empty()) state.SetIterationTime(Median(modules[0].firstMs[0]) / 1000);
  }
  if (c) spd_close(c);
  StopProcessesOf(dir);
  if (failure.empty()) fs::remove_all(dir);
  if (!failure.empty()) {
    state.SkipWithError(failure.c_str());
    return;
  }
  char note[64];
  std::snprintf(note, sizeof note, "recorder correction %.2g ms", ear.MedianCorrectionMs());
  state.counters["recorder_correction_ms"] = ear.MedianCorrectionMs();
  const Module& q = modules[0];
  for (int t = 0; t < kTextCount; ++t) {
    const std::string text = kTexts[t].name;
    for (std::size_t k = 1; k < modules.size(); ++k) {
      const Module& p = modules[k];
      // Targets: first sound within 1.2 times the module that drives the same MBROLA voice;
      // STOP to silence ahead of the espeak-ng module.
      ReportPair(state, "Speech Dispatcher, SPEAK to first audible sample, " + text + ", Quira module",
                 Median(q.firstMs[t]), Median(p.firstMs[t]), "ms", p.label, q.firstMs[t].size(),
                 k == 1 ? note : "", std::string(kTexts[t].key) + "_first_" + p.name,
                 p.name == "espeak-ng-mbrola" ? 1.2 : NAN);
    }
    for (std::size_t k = 1; k < modules.size(); ++k) {
      const Module& p = modules[k];
      ReportPair(state, "Speech Dispatcher, STOP to silence, " + text + ", Quira module", Median(q.stopMs[t]),
                 Median(p.stopMs[t]), "ms", p.label, q.stopMs[t].size(), "",
                 std::string(kTexts[t].key) + "_stop_" + p.name, p.name == "espeak-ng" ? 1.0 : NAN);
    }
  }
}
BENCHMARK(BM_SpeechDispatcher)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
