// Processor use while idle in a menu, against a common keyboard-driven terminal program idle at
// its menu. Both run at the same time, each in its own 80 x 25 window of a private tmux server:
// mixerfal in the terminal console (own voice, the sound server when one answers, a virtual
// mixer with three properties) waiting at its property menu after its start-up speech has
// ended, and `whiptail --menu` with the same items. The processor time of every thread of each
// process is read from /proc/PID/task/*/schedstat (nanoseconds) over equal windows; the first
// window is warm-up. Wake-ups (context switches) per second are given too.
#include <dirent.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "bench/peer.h"
#include "platform/paths.h"
#include "platform/wave_device.h"

namespace {

using namespace falare;
using namespace falare::bench;
namespace fs = std::filesystem;

constexpr int kWarmUp = 1;
constexpr int kWindows = 5;
constexpr int kWindowSeconds = 6;

struct Use {
  double cpuNs = 0;
  double switches = 0;
};

// Processor nanoseconds and context switches of every thread of the process.
Use ReadUse(pid_t pid) {
  Use u;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = opendir(tasks.c_str());
  if (!d) return u;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream sched(tasks + "/" + e->d_name + "/schedstat");
    double ns = 0;
    if (sched >> ns) u.cpuNs += ns;
    std::ifstream status(tasks + "/" + e->d_name + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
        u.switches += std::stod(line.substr(line.find(':') + 1));
  }
  closedir(d);
  return u;
}

struct Tmux {
  std::string socket = "falare-bench-" + std::to_string(::getpid());
  std::vector<std::string> Cmd(std::vector<std::string> rest) const {
    std::vector<std::string> a{"tmux", "-L", socket, "-f", "/dev/null"};
    a.insert(a.end(), rest.begin(), rest.end());
    return a;
  }
  // Starts the program (an argument vector, no shell) in a new session; its pid, or -1.
  pid_t Start(const std::string& session, const std::vector<std::string>& program) const {
    std::vector<std::string> a = Cmd({"new-session", "-d", "-x", "80", "-y", "25", "-s", session, "--"});
    a.insert(a.end(), program.begin(), program.end());
    if (RunCommand(a).status != 0) return -1;
    const std::string pid = Capture(Cmd({"list-panes", "-t", session, "-F", "#{pane_pid}"}));
    return pid.empty() ? -1 : static_cast<pid_t>(std::stol(pid));
  }
  std::string Screen(const std::string& session) const {
    return Capture(Cmd({"capture-pane", "-p", "-t", session}));
  }
  ~Tmux() { RunCommand(Cmd({"kill-server"})); }
};

bool WaitForScreen(const Tmux& tmux, const std::string& session, const std::string& text, int seconds) {
  for (int i = 0; i < seconds * 10; ++i) {
    if (tmux.Screen(session).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

void BM_IdleInMenuProcessorUse(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("falare-bench-idle-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  WriteVirtualMixer((dir / "placa.json").string());
  fs::copy_file(platform::DataRoot() + "/FALARE.INI", dir / "FALARE.INI", fs::copy_options::overwrite_existing);
  const bool server = !platform::ChooseSdlAudioDriver().empty();
  std::vector<double> ours, theirs, ourWake, theirWake;
  Use ourTotal, theirTotal;
  std::string failure;
  for (auto _ : state) {
    Tmux tmux;
    const pid_t mine = tmux.Start("ours", {BinDirectory() + "/mixerfal", "--console=terminal",
                                           std::string("--audio=") + (server ? "auto" : "null"),
                                           "--mixer=virtual:" + (dir / "placa.json").string(),
                                           "--config=" + (dir / "FALARE.INI").string()});
    const pid_t peer = tmux.Start("peer", {"whiptail", "--title", "Mixer", "--menu", "Escolha a propriedade", "15",
                                           "60", "3", "1", "Alto-falantes", "2", "Fones de ouvido", "3",
                                           "Microfone"});
    if (mine < 0 || peer < 0) {
      failure = "tmux could not start mixerfal or whiptail";
      break;
    }
    if (!WaitForScreen(tmux, "ours", "Alto-falantes", 60) || !WaitForScreen(tmux, "peer", "Microfone", 10)) {
      failure = "mixerfal or whiptail never showed its menu";
      break;
    }
    // The start-up speech and the first item's announcement end before the count starts.
    std::this_thread::sleep_for(std::chrono::seconds(6));
    for (int w = 0; w < kWarmUp + kWindows; ++w) {
      const Use a0 = ReadUse(mine), b0 = ReadUse(peer);
      const auto start = Clock::now();
      std::this_thread::sleep_for(std::chrono::seconds(kWindowSeconds));
      const Use a1 = ReadUse(mine), b1 = ReadUse(peer);
      const double s = Seconds(Clock::now() - start);
      if (w < kWarmUp) continue;
      // Milliseconds of processor per minute of waiting.
      ours.push_back((a1.cpuNs - a0.cpuNs) / 1e6 / s * 60);
      theirs.push_back((b1.cpuNs - b0.cpuNs) / 1e6 / s * 60);
      ourWake.push_back((a1.switches - a0.switches) / s);
      theirWake.push_back((b1.switches - b0.switches) / s);
    }
    ourTotal = ReadUse(mine);
    theirTotal = ReadUse(peer);
    if (tmux.Screen("ours").find("Alto-falantes") == std::string::npos) failure = "mixerfal left its menu";
  }
  fs::remove_all(dir);
  if (!failure.empty()) {
    state.SkipWithError(failure.c_str());
    return;
  }
  state.counters["ours_wakeups_per_s"] = Median(ourWake);
  state.counters["peer_wakeups_per_s"] = Median(theirWake);
  state.counters["ours_total_ms"] = ourTotal.cpuNs / 1e6;
  state.counters["peer_total_ms"] = theirTotal.cpuNs / 1e6;
  state.SetLabel(server ? "mixerfal with the sound server" : "mixerfal with the null device");
  std::ostringstream note;
  note.precision(3);
  note << "wake-ups per second: ours " << Median(ourWake) << ", whiptail " << Median(theirWake) << "; "
       << kWindowSeconds << " s windows; since start ours " << ourTotal.cpuNs / 1e6 << " ms, whiptail "
       << theirTotal.cpuNs / 1e6 << " ms";
  ReportPair(state, "processor use idle in a menu", Median(ours), Median(theirs), "ms/min", "whiptail --menu",
             ours.size(), note.str());
}
BENCHMARK(BM_IdleInMenuProcessorUse)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
