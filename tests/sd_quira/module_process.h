// SPDX-License-Identifier: GPL-3.0-or-later
// sd_quira as a child process, driven through its standard input as Speech Dispatcher drives it
// and read on its standard output (and, when asked, its log on standard error). Sound goes to
// SDL's dummy driver, which takes samples at the pace of a real card: no sound server is needed.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace falare::sdquira::test {

inline const std::string kModuleConfig = std::string(FALARE_SOURCE_DIR) + "/data/speech-dispatcher/quira.conf";

class Module {
 public:
  // `captureLog`: standard error goes to a pipe read by Log() instead of the test's own.
  explicit Module(const std::string& config = kModuleConfig, bool captureLog = false) {
    int in[2], out[2], err[2] = {-1, -1};
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    if (captureLog && pipe2(err, O_CLOEXEC) != 0) return;
    const std::string program = std::string(FALARE_BINARY_DIR) + "/bin/sd_quira";
    // Set before the fork: the child only calls what is safe after it.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      if (captureLog) dup2(err[1], 2);
      execl(program.c_str(), program.c_str(), config.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
    if (captureLog) {
      close(err[1]);
      log_ = err[0];
      fcntl(log_, F_SETFL, fcntl(log_, F_GETFL) | O_NONBLOCK);
    }
  }
  ~Module() {
    if (to_ >= 0) close(to_);
    if (from_ >= 0) close(from_);
    if (log_ >= 0) close(log_);
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  bool Started() const { return pid_ > 0 && to_ >= 0; }
  pid_t Pid() const { return pid_; }

  void Send(const std::string& text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
      ssize_t n = write(to_, p, left);
      if (n <= 0) return;
      p += n;
      left -= static_cast<std::size_t>(n);
    }
  }
  void SendLines(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    Send(all);
  }
  void CloseInput() {
    close(to_);
    to_ = -1;
  }

  // The next line, or nothing when none came within the bound (or the output ended).
  std::optional<std::string> ReadLine(int boundMs = 15000) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(boundMs);
    for (;;) {
      std::size_t nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return std::nullopt;
      pollfd p{from_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char chunk[4096];
      ssize_t n = read(from_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }
  // Reads lines up to and including one equal to any of `last`, waiting at most `boundMs` for
  // each; all of them.
  std::vector<std::string> ReadUntil(const std::vector<std::string>& last, int boundMs = 30000) {
    std::vector<std::string> lines;
    while (auto l = ReadLine(boundMs)) {
      lines.push_back(*l);
      for (const std::string& w : last)
        if (*l == w) return lines;
    }
    return lines;
  }
  std::vector<std::string> ReadUntil(const std::string& last, int boundMs = 30000) {
    return ReadUntil(std::vector<std::string>{last}, boundMs);
  }

  // What the module wrote to its log so far (with `captureLog`).
  const std::string& Log() {
    char chunk[4096];
    ssize_t n;
    while (log_ >= 0 && (n = read(log_, chunk, sizeof chunk)) > 0)
      logText_.append(chunk, static_cast<std::size_t>(n));
    return logText_;
  }

  // The exit status once the process ended within the bound; -1 otherwise.
  int Exit(int boundMs = 10000) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(boundMs);
    while (Clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      pollfd p{from_, POLLIN, 0};
      if (poll(&p, 1, 20) > 0) {
        char chunk[4096];
        if (read(from_, chunk, sizeof chunk) > 0) continue;
      }
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1, log_ = -1;
  bool reaped_ = false;
  std::string buffer_, logText_;
};

}  // namespace falare::sdquira::test
