// Programs are started with posix_spawn and an argument vector: no shell ever sees a target.
#include "platform/launcher.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/text.h"

extern char** environ;

namespace falare::platform {
namespace {

std::vector<pid_t>& Started() {
  static std::vector<pid_t> pids;
  return pids;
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

bool IsProgramFile(const std::string& path) { return IsExecutableFile(Cp1252ToUtf8(path)); }

std::string DesktopOpener() { return "xdg-open"; }

long StartProgram(const LaunchRequest& request) {
  ReapStartedPrograms();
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
  Started().push_back(pid);
  return pid;
}

void ReapStartedPrograms() {
  auto& pids = Started();
  for (std::size_t i = 0; i < pids.size();) {
    int status = 0;
    pid_t r = ::waitpid(pids[i], &status, WNOHANG);
    if (r == pids[i] || (r < 0 && errno == ECHILD)) pids.erase(pids.begin() + static_cast<long>(i));
    else ++i;
  }
}

void WaitForStartedPrograms() {
  for (pid_t pid : Started()) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  Started().clear();
}

}  // namespace falare::platform
