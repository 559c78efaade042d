// Programs are started with posix_spawn and an argument vector: no shell ever sees a target.
#include "platform/launcher.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/text.h"

extern char** environ;

namespace falare::platform {
namespace {

// Programs started here and not yet ended. Each has a thread of its own that waits for its
// end, so none is ever left as a zombie, whatever the program does meanwhile.
struct StartedPrograms {
  std::mutex mutex;
  std::condition_variable ended;
  int running = 0;
};
StartedPrograms& Started() {
  static auto* started = new StartedPrograms;  // outlives the waiting threads at exit
  return *started;
}

void WatchEnd(pid_t pid) {
  {
    std::lock_guard lock(Started().mutex);
    ++Started().running;
  }
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::lock_guard lock(Started().mutex);
    --Started().running;
    Started().ended.notify_all();
  }).detach();
}

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The program's file: as given when it holds a "/", else the first executable in PATH.
std::string ResolveProgram(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  for (;;) {
    std::size_t end = dirs.find(':', start);
    std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + program;
    if (IsExecutableFile(candidate)) return candidate;
    if (end == std::string::npos) return {};
    start = end + 1;
  }
}

}  // namespace

bool IsProgramFile(const std::string& path) {
  const std::string file = Cp1252ToUtf8(path);
  if (!IsExecutableFile(file)) return false;
  // The execute bit alone says little (every file on a Windows share has it): a program is a
  // compiled one or a script that names its interpreter.
  char head[4] = {};
  std::ifstream in(file, std::ios::binary);
  in.read(head, sizeof head);
  return (in.gcount() == 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0) || (in.gcount() >= 2 && head[0] == '#' && head[1] == '!');
}

std::string DesktopOpener() { return "xdg-open"; }

long StartProgram(const LaunchRequest& request) {
  if (request.program.empty()) return -1;
  std::string file = ResolveProgram(Cp1252ToUtf8(request.program));
  if (file.empty() || !IsExecutableFile(file)) return -1;

  std::vector<std::string> words;
  words.push_back(Cp1252ToUtf8(request.program));
  for (const auto& a : request.arguments) words.push_back(Cp1252ToUtf8(a));
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // A started program keeps none of our sockets and pipes (sound server, synthesizer).
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  std::string dir = Cp1252ToUtf8(request.directory);
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child starts its own process group, so a Ctrl+C meant for the console does not reach it.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, file.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  WatchEnd(pid);
  return pid;
}

void ReapStartedPrograms() {}  // each program's own thread collects its end

void WaitForStartedPrograms() {
  std::unique_lock lock(Started().mutex);
  Started().ended.wait(lock, [] { return Started().running == 0; });
}

}  // namespace falare::platform
