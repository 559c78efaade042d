// Helpers for the mixer tests that run against real sound servers: commands, child processes,
// and finding lines and controls by name.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/mixer.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace falare::testing {

using namespace falare::platform;

inline bool TestPulse() {
  const char* v = std::getenv("FALARE_TEST_PULSE");
  return v && std::string(v) == "1";
}

// Standard output of a shell command line (fixed strings only, written by the tests).
inline std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen((command + " 2>&1").c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// A child process started from an argument vector, with standard input from /dev/zero and
// output discarded; stopped (SIGKILL) and reaped when the object ends.
class Child {
 public:
  explicit Child(std::vector<std::string> args, std::vector<std::string> env = {}) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e) envs.push_back(*e);
    for (auto& e : env) envs.push_back(e);
    std::vector<char*> envp;
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/zero", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
  }
  ~Child() { Kill(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  pid_t Pid() const { return pid_; }
  void Signal(int sig) {
    if (pid_ > 0) ::kill(pid_, sig);
  }
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// Polls `ready` every 50 ms for up to `seconds`.
template <class F>
bool WaitFor(F ready, double seconds = 10) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return ready();
}

// The index of the destination called `name`, or -1. A sound server's device is also found by
// its description alone ("Falso" finds "Falso saída padrão").
inline int FindDestination(MixerDevice& m, std::uint32_t count, const std::string& name) {
  for (std::uint32_t d = 0; d < count; ++d) {
    MixerLine line;
    if (m.GetDestination(d, line) == MixerOk && (line.name == name || line.name.rfind(name + " ", 0) == 0))
      return static_cast<int>(d);
  }
  return -1;
}

inline const MixerControl* FindControl(const std::vector<MixerControl>& controls, const std::string& name) {
  for (const auto& c : controls)
    if (c.name == name) return &c;
  return nullptr;
}

inline std::uint32_t ReadValues(MixerDevice& m, const MixerControl& c, std::uint32_t channels,
                                std::vector<std::int32_t>& values) {
  MixerControlDetails d;
  d.controlId = c.controlId;
  d.channels = channels;
  d.multipleItems = c.multipleItems;
  std::uint32_t r = m.GetControlDetails(d, MixerDetails::Value);
  values = d.values;
  return r;
}

inline std::uint32_t WriteValues(MixerDevice& m, const MixerControl& c, std::uint32_t channels,
                                 std::vector<std::int32_t> values) {
  MixerControlDetails d;
  d.controlId = c.controlId;
  d.channels = channels;
  d.multipleItems = c.multipleItems;
  d.values = std::move(values);
  return m.SetControlDetails(d);
}

// A PulseAudio server of the test's own, on its own socket, with the null sink "falso"
// (described "Falso") and the null source "mic", like the test run's server. Tests that change
// volumes use one, so that other tests recording from the shared server are left alone; it can
// also be stopped and killed. While it lives, PULSE_SERVER names it (for pactl, pacat and ALSA's
// "pulse" plugin). A test that runs the program in a forked child asks pactl whether the server
// is ready, since libpulse refuses to work in the child of a process that has used it.
class OwnServer {
 public:
  enum class Check { Libpulse, Pactl };
  explicit OwnServer(Check check = Check::Libpulse) {
    dir_ = tmp_.path();  // mkdtemp makes it private (0700), as the server wants
    socket_ = (dir_ / "native").string();
    server_ = std::make_unique<Child>(
        std::vector<std::string>{"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                 "--disable-shm=yes",
                                 "--load=module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1",
                                 "--load=module-null-sink sink_name=falso sink_properties=device.description=Falso",
                                 "--load=module-null-source source_name=mic"},
        std::vector<std::string>{"XDG_RUNTIME_DIR=" + dir_.string(), "HOME=" + dir_.string()});
    const char* before = std::getenv("PULSE_SERVER");
    saved_ = before ? before : "";
    ::setenv("PULSE_SERVER", Address().c_str(), 1);
    if (check == Check::Pactl)
      ready_ = WaitFor([&] { return Output("pactl info").find("Server Name") != std::string::npos; });
    else
      ready_ = WaitFor([&] { return !ListPulseMixers(Address(), 500).empty(); });
  }
  ~OwnServer() {
    server_.reset();
    ::setenv("PULSE_SERVER", saved_.c_str(), 1);
  }
  bool Ready() const { return ready_; }
  std::string Address() const { return "unix:" + socket_; }
  Child& Process() { return *server_; }

 private:
  test::TempDir tmp_{"falare-pulse"};
  std::filesystem::path dir_;
  std::string socket_;
  std::string saved_;
  bool ready_ = false;
  std::unique_ptr<Child> server_;
};

}  // namespace falare::testing
