// Programs of ours must always end. Many short runs, two at a time, of a small program that ends
// with wave devices and the looping tone still open (while two more threads keep the processors
// busy), and of mixerfal's start-up and shutdown on the headless console. A run that has
// not ended within a generous bound fails the test and shows the backtrace of every thread.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using falare::test::TempDir;

// Keeps both processors busy while it lives, so that the threads of the runs interleave the
// way they do on a loaded machine.
class Load {
 public:
  Load() {
    for (int i = 0; i < 2; ++i)
      spinners_.emplace_back([this] {
        volatile unsigned long x = 0;
        while (!stop_.load(std::memory_order_relaxed)) x = x + 1;
      });
  }
  ~Load() {
    stop_ = true;
    for (auto& t : spinners_) t.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> spinners_;
};

struct Run {
  pid_t pid = -1;
  std::string what;
  fs::path output;
};

Run Start(const std::vector<std::string>& args, const fs::path& output) {
  Run run;
  run.output = output;
  for (const auto& a : args) run.what += a + " ";
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  int rc = posix_spawn(&run.pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) run.pid = -1;
  return run;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every thread's stack of a process that would not end (gdb, itself bounded).
std::string Backtrace(pid_t pid) {
  std::string cmd = "timeout 120 gdb -p " + std::to_string(pid) +
                    " -batch -nx -ex 'thread apply all bt' 2>&1";
  std::string out;
  if (FILE* f = popen(cmd.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    pclose(f);
  }
  return out.empty() ? "(gdb gave no backtrace)" : out;
}

// Waits for the run to end within `limit`; "" when it ended with status 0, else what went wrong
// (for a run that did not end: its backtrace, and it is killed).
std::string Finish(Run& run, std::chrono::seconds limit) {
  if (run.pid <= 0) return "could not start " + run.what;
  const auto until = Clock::now() + limit;
  int status = 0;
  for (;;) {
    pid_t r = waitpid(run.pid, &status, WNOHANG);
    if (r == run.pid) break;
    if (r < 0 && errno != EINTR) return "lost " + run.what;
    if (Clock::now() >= until) {
      std::string trace = Backtrace(run.pid);
      kill(run.pid, SIGKILL);
      waitpid(run.pid, &status, 0);
      return run.what + "did not end within " + std::to_string(limit.count()) + " s:\n" + trace;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  std::string how = WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                        : "exit status " + std::to_string(WEXITSTATUS(status));
  return run.what + "ended with " + how + ":\n" + ReadFile(run.output);
}

// Runs `rounds` pairs of processes side by side; `make(i)` gives the i-th command.
void RunPairs(int rounds, std::chrono::seconds limit,
              const std::function<std::vector<std::string>(int)>& make, const fs::path& dir) {
  for (int i = 0; i < rounds; ++i) {
    Run a = Start(make(2 * i), dir / "a.out");
    Run b = Start(make(2 * i + 1), dir / "b.out");
    std::string fa = Finish(a, limit);
    std::string fb = Finish(b, limit);
    ASSERT_EQ(fa, "") << "round " << i;
    ASSERT_EQ(fb, "") << "round " << i;
  }
}

const std::string kBin = std::string(FALARE_BINARY_DIR) + "/bin";

TEST(ExitStress, SmallProgramsWithOpenDevicesEnd) {
  TempDir dir("exit_stress");
  const std::string child = kBin + "/exit_child";
  ASSERT_TRUE(fs::exists(child)) << child;
  Load load;
  for (std::string kind : {"null", "file"}) {
    SCOPED_TRACE(kind);
    RunPairs(60, std::chrono::seconds(30), [&](int i) -> std::vector<std::string> {
      std::string device = kind == "null" ? "null" : "file:" + (fs::path(dir.path()) / (std::to_string(i % 2) + ".wav")).string();
      return {child, device, std::to_string(i)};
    }, dir.path());
  }
}

TEST(ExitStress, MixerfalStartsAndEnds) {
  TempDir dir("exit_stress");
  const std::string mixerfal = kBin + "/mixerfal";
  ASSERT_TRUE(fs::exists(mixerfal)) << mixerfal;
  const fs::path mixers = fs::path(dir.path()) / "mixers.json";
  std::ofstream(mixers) << R"({"mixers": [{"name": "Placa", "destinations": [
    {"name": "Alto-falantes", "channels": 2, "controls": [
      {"name": "Volume", "class": "fader", "units": "unsigned", "min": 0, "max": 65535, "values": [100, 100]}],
     "sources": []}]}]})";
  // Esc at the first menu ends the program ("Mixer fechado"); a script that ends before any
  // answer is the window being closed while the program speaks.
  const fs::path esc = fs::path(dir.path()) / "esc.keys";
  const fs::path none = fs::path(dir.path()) / "none.keys";
  std::ofstream(esc) << "Esc\n";
  std::ofstream(none) << "# nothing\n";
  fs::create_directories(fs::path(dir.path()) / "config");
  setenv("XDG_CONFIG_HOME", (fs::path(dir.path()) / "config").c_str(), 1);
  RunPairs(10, std::chrono::seconds(120), [&](int i) -> std::vector<std::string> {
    std::string audio = i % 2 ? "file:" + (fs::path(dir.path()) / "speech.wav").string() : "null";
    return {mixerfal, "--console=headless", "--audio=" + audio, "--mixer=virtual:" + mixers.string(),
            "--keys=" + (i % 4 < 2 ? esc : none).string()};
  }, dir.path());
}

}  // namespace
