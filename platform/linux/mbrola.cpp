// MBROLA on Linux. A shared libmbrola is used when dlopen finds one with every entry point we
// call. Otherwise the mbrola program runs as a child ("mbrola -e DB - -.raw"): lines go to its
// standard input, samples come from its standard output. The program writes an utterance only
// after a "#" line and says nothing when it is done, so every flush is followed by a second,
// empty utterance holding a phoneme the voice does not know: its warning on standard error
// arrives after all samples of the real utterance were written, which marks their end.
#include "platform/mbrola.h"
#include "platform/text.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

extern char** environ;

namespace falare::platform {
namespace {

// A phoneme no voice has; its warning marks the end of an utterance's samples.
constexpr std::string_view kSentinel = "zqzfim";
// Longest time any call waits for the child without seeing it make progress.
int kStallMs = 8000;

std::int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// ---- the shared library ----
struct Library {
  void* handle = nullptr;
  int (*init)(const char*) = nullptr;
  int (*write)(const char*) = nullptr;
  void (*flush)() = nullptr;
  int (*read)(short*, int) = nullptr;
  void (*reset)() = nullptr;
  int (*lastError)() = nullptr;
  void (*lastErrorStr)(char*, int) = nullptr;
  void (*setNoError)(int) = nullptr;
  int (*getNoError)() = nullptr;
  void (*close)() = nullptr;
};

template <typename F>
bool Bind(void* h, const char* name, F& fn) {
  fn = reinterpret_cast<F>(dlsym(h, name));
  return fn != nullptr;
}

bool OpenLibrary(Library& lib) {
  const char* names[] = {std::getenv("MBROLA_LIBRARY"), "libmbrola.so", "libmbrola.so.1"};
  for (const char* name : names) {
    if (!name || !*name) continue;
    void* h = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!h) continue;
    Library l;
    l.handle = h;
    if (Bind(h, "init_MBR", l.init) && Bind(h, "write_MBR", l.write) &&
        Bind(h, "flush_MBR", l.flush) && Bind(h, "read_MBR", l.read) &&
        Bind(h, "reset_MBR", l.reset) && Bind(h, "lastError_MBR", l.lastError) &&
        Bind(h, "lastErrorStr_MBR", l.lastErrorStr) && Bind(h, "setNoError_MBR", l.setNoError) &&
        Bind(h, "getNoError_MBR", l.getNoError) && Bind(h, "close_MBR", l.close)) {
      lib = l;
      return true;
    }
    dlclose(h);
  }
  return false;
}

// ---- the child process ----
struct Child {
  std::string program;
  std::string database;
  pid_t pid = 0;
  int in = -1, out = -1, err = -1;
  std::vector<std::uint8_t> samples;  // bytes read and not yet handed out
  std::size_t samplesPos = 0;
  std::string errLine;    // standard error not yet ended by a line feed
  std::string fatalText;  // the child's own words on a fatal error
  std::string warnings;
  int awaiting = 0;        // flushes whose end mark has not been seen yet
  bool unflushed = false;  // lines written since the last flush
  int error = 0;
  std::string errorText;
  int noError = 0;
};

Library gLib;
bool gUseLibrary = false;
bool gLoaded = false;
Child gChild;

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Waits for the child to end for at most `ms`, then kills it; always reaps it.
void Reap(Child& c, int ms) {
  if (c.pid <= 0) return;
  std::int64_t end = NowMs() + ms;
  int status = 0;
  for (;;) {
    pid_t r = waitpid(c.pid, &status, WNOHANG);
    if (r == c.pid || (r < 0 && errno != EINTR)) break;
    if (NowMs() >= end) {
      kill(c.pid, SIGKILL);
      while (waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    usleep(2000);
  }
  c.pid = 0;
}

void Stop(Child& c, int graceMs) {
  CloseFd(c.in);
  if (graceMs == 0 && c.pid > 0) kill(c.pid, SIGKILL);
  Reap(c, graceMs);
  CloseFd(c.out);
  CloseFd(c.err);
  c.awaiting = 0;
  c.unflushed = false;
}

void Fail(Child& c, std::string why) {
  if (!c.fatalText.empty()) why += ": " + c.fatalText;
  c.error = 1;
  c.errorText = std::move(why);
  Stop(c, 0);
}

bool Alive(const Child& c) { return c.pid > 0 && c.in >= 0; }

void HandleErrLine(Child& c, std::string_view line) {
  if (line.find(std::string(kSentinel) + "-") != std::string_view::npos) {
    // The end mark: everything of the earlier utterance is in the pipe. Take it now.
    for (;;) {
      std::uint8_t buf[65536];
      ssize_t n = ::read(c.out, buf, sizeof buf);
      if (n > 0) {
        c.samples.insert(c.samples.end(), buf, buf + n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      break;
    }
    if (c.awaiting > 0) --c.awaiting;
    return;
  }
  if (line.find(kSentinel) != std::string_view::npos) return;
  if (line.rfind("Warning", 0) == 0) {
    c.warnings.append(line);
    c.warnings.push_back('\n');
  } else if (!line.empty()) {
    if (!c.fatalText.empty()) c.fatalText.push_back(' ');
    c.fatalText.append(line);
    if (c.fatalText.size() > 400) c.fatalText.resize(400);
  }
}

// Reads what the child wrote, waiting at most `ms` for something to arrive (and for room in
// its input when `wantWrite`). Returns true when something happened; false on a timeout.
// A child whose outputs end is reported and stopped.
bool Pump(Child& c, int ms, bool wantWrite) {
  if (!Alive(c)) return false;
  pollfd fds[3];
  int n = 0;
  fds[n++] = {c.out, POLLIN, 0};
  fds[n++] = {c.err, POLLIN, 0};
  if (wantWrite) fds[n++] = {c.in, POLLOUT, 0};
  int r = poll(fds, n, ms);
  if (r < 0) return errno == EINTR;
  if (r == 0) return false;
  bool ended = false;
  if (fds[0].revents) {
    std::uint8_t buf[65536];
    ssize_t got = ::read(c.out, buf, sizeof buf);
    if (got > 0)
      c.samples.insert(c.samples.end(), buf, buf + got);
    else if (got == 0 || (errno != EAGAIN && errno != EINTR))
      ended = true;
  }
  if (fds[1].revents) {
    char buf[4096];
    ssize_t got = ::read(c.err, buf, sizeof buf);
    if (got > 0) {
      c.errLine.append(buf, static_cast<std::size_t>(got));
      std::size_t nl;
      while ((nl = c.errLine.find('\n')) != std::string::npos) {
        std::string line = c.errLine.substr(0, nl);
        c.errLine.erase(0, nl + 1);
        HandleErrLine(c, line);
      }
    } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
      ended = true;
    }
  }
  if (wantWrite && (fds[2].revents & (POLLERR | POLLHUP))) ended = true;
  if (ended) {
    if (!c.errLine.empty()) HandleErrLine(c, c.errLine), c.errLine.clear();
    Fail(c, std::string("o sintetizador MBROLA terminou"_w));
  }
  return true;
}

bool Spawn(Child& c) {
  Stop(c, 0);
  c.samples.clear();
  c.samplesPos = 0;
  c.errLine.clear();
  c.fatalText.clear();
  int sv[2];
  int outp[2];
  int errp[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return false;
  if (pipe2(outp, O_CLOEXEC) != 0) {
    ::close(sv[0]), ::close(sv[1]);
    return false;
  }
  if (pipe2(errp, O_CLOEXEC) != 0) {
    ::close(sv[0]), ::close(sv[1]), ::close(outp[0]), ::close(outp[1]);
    return false;
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, sv[1], 0);
  posix_spawn_file_actions_adddup2(&fa, outp[1], 1);
  posix_spawn_file_actions_adddup2(&fa, errp[1], 2);
  // Descriptors other libraries opened without close-on-exec (espeak-ng's own MBROLA pipes)
  // must not live on in our child, or their readers never see the end of file.
  posix_spawn_file_actions_addclosefrom_np(&fa, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, dfl;
  sigemptyset(&none);
  sigemptyset(&dfl);
  sigaddset(&dfl, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &dfl);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::string e = "-e", dash = "-", outName = "-.raw";
  std::vector<char*> argv = {c.program.data(), e.data(), c.database.data(), dash.data(),
                             outName.data(), nullptr};
  pid_t pid = 0;
  int rc = posix_spawn(&pid, c.program.c_str(), &fa, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  ::close(sv[1]);
  ::close(outp[1]);
  ::close(errp[1]);
  if (rc != 0) {
    ::close(sv[0]), ::close(outp[0]), ::close(errp[0]);
    return false;
  }
  c.pid = pid;
  c.in = sv[0];
  c.out = outp[0];
  c.err = errp[0];
  SetNonBlocking(c.in);
  SetNonBlocking(c.out);
  SetNonBlocking(c.err);
  c.awaiting = 0;
  c.unflushed = false;
  return true;
}

// Writes all bytes to the child, reading its outputs meanwhile so that neither side blocks.
bool WriteAll(Child& c, std::string_view data) {
  std::int64_t stall = NowMs() + kStallMs;
  while (!data.empty()) {
    if (!Alive(c)) return false;
    ssize_t n = send(c.in, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      data.remove_prefix(static_cast<std::size_t>(n));
      stall = NowMs() + kStallMs;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      Pump(c, 50, false);  // collect its last words
      if (Alive(c)) Fail(c, std::string("o sintetizador MBROLA não aceita mais texto"_w));
      return false;
    }
    if (Pump(c, 100, true)) stall = NowMs() + kStallMs;
    if (NowMs() > stall) {
      Fail(c, std::string("o sintetizador MBROLA parou de responder"_w));
      return false;
    }
  }
  return true;
}

// Waits until every flushed utterance has been read, or the child fails.
void WaitAllFlushed(Child& c) {
  std::int64_t stall = NowMs() + kStallMs;
  while (Alive(c) && c.awaiting > 0) {
    if (Pump(c, 100, false)) stall = NowMs() + kStallMs;
    if (NowMs() > stall) Fail(c, std::string("o sintetizador MBROLA parou de responder"_w));
  }
}

void SendFlush(Child& c) {
  std::string mark = "#\n" + std::string(kSentinel) + " 0\n#\n";
  if (WriteAll(c, mark)) ++c.awaiting;
  c.unflushed = false;
}

bool IsNumber(std::string_view t) {
  if (t.empty() || t.size() > 12) return false;
  bool digit = false;
  for (char ch : t) {
    if (ch >= '0' && ch <= '9') digit = true;
    else if (ch != '.') return false;
  }
  return digit;
}

// The program ends on a line it cannot read, so such lines are refused here, as the library
// would report them: "name duration [position pitch]...", a comment, or empty.
bool IsPhonemeLine(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  if (fields.empty() || fields[0].front() == ';') return true;
  if (fields[0] == "#") return fields.size() == 1;
  if (fields.size() < 2 || fields.size() % 2 != 0) return false;
  for (std::size_t f = 1; f < fields.size(); ++f)
    if (!IsNumber(fields[f])) return false;
  return true;
}

std::string FindProgram() {
  if (const char* env = std::getenv("MBROLA_PROGRAM"); env && *env) {
    return access(env, X_OK) == 0 ? std::string(env) : std::string();
  }
  const char* path = std::getenv("PATH");
  std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (!dir.empty()) {
      std::string candidate = dir + "/mbrola";
      struct stat st{};
      if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    start = end + 1;
  }
  return {};
}

}  // namespace

std::string MbrolaInstallAdvice() { return std::string("instale o pacote mbrola (e a voz, por exemplo mbrola-br4)"_w); }

bool LoadMbrola() {
  if (gLoaded) return true;
  if (OpenLibrary(gLib)) {
    gUseLibrary = true;
    gLoaded = true;
    return true;
  }
  std::string program = FindProgram();
  if (program.empty()) return false;
  gChild = Child{};
  gChild.program = program;
  gUseLibrary = false;
  gLoaded = true;
  return true;
}

void UnloadMbrola() {
  if (!gLoaded) return;
  if (gUseLibrary) {
    dlclose(gLib.handle);
    gLib = Library{};
  } else {
    Stop(gChild, 500);
  }
  gUseLibrary = false;
  gLoaded = false;
}

bool MbrolaUsesProgram() { return gLoaded && !gUseLibrary; }

int init_MBR(const char* databasePath) {
  if (!gLoaded || !databasePath) return -1;
  if (gUseLibrary) return gLib.init(databasePath);
  Child& c = gChild;
  c.error = 0;
  c.errorText.clear();
  struct stat st{};
  if (stat(databasePath, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  c.database = databasePath;
  if (!Spawn(c)) return -1;
  // The voice is loaded when the child answers an empty utterance.
  std::string mark = std::string(kSentinel) + " 0\n#\n";
  if (WriteAll(c, mark)) ++c.awaiting;
  WaitAllFlushed(c);
  if (!Alive(c)) {
    c.database.clear();
    return -1;
  }
  c.samples.clear();
  c.samplesPos = 0;
  c.warnings.clear();
  return 0;
}

int write_MBR(const char* line) {
  if (!gLoaded || !line) return -1;
  if (gUseLibrary) return gLib.write(line);
  Child& c = gChild;
  std::string_view text(line);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  // One line per call: a line end inside would be read as a second line.
  if (text.find_first_of("\r\n") != std::string_view::npos) return -1;
  if (!IsPhonemeLine(text)) {
    c.error = 1;
    c.errorText = std::string("linha inválida para o MBROLA: "_w) + std::string(text.substr(0, 80));
    return -1;
  }
  if (!Alive(c)) {
    if (c.error == 0) {
      c.error = 1;
      c.errorText = std::string("o sintetizador MBROLA não está aberto"_w);
    }
    return -1;
  }
  std::string data(text);
  data.push_back('\n');
  if (!WriteAll(c, data)) return -1;
  std::string_view t = text;
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  if (!t.empty() && t.front() != ';') c.unflushed = true;
  Pump(c, 0, false);
  return 0;
}

void flush_MBR() {
  if (!gLoaded) return;
  if (gUseLibrary) return gLib.flush();
  if (Alive(gChild)) SendFlush(gChild);
}

int read_MBR(std::int16_t* buffer, int wanted) {
  if (!gLoaded || !buffer || wanted <= 0) return 0;
  if (gUseLibrary) return gLib.read(buffer, wanted);
  Child& c = gChild;
  Pump(c, 0, false);
  std::int64_t stall = NowMs() + kStallMs;
  while (c.samples.size() - c.samplesPos < 2 && c.awaiting > 0 && Alive(c)) {
    if (Pump(c, 100, false)) stall = NowMs() + kStallMs;
    if (NowMs() > stall) Fail(c, std::string("o sintetizador MBROLA parou de responder"_w));
  }
  std::size_t have = (c.samples.size() - c.samplesPos) / 2;
  std::size_t n = std::min<std::size_t>(have, static_cast<std::size_t>(wanted));
  if (n > 0) std::memcpy(buffer, c.samples.data() + c.samplesPos, n * 2);
  c.samplesPos += n * 2;
  if (c.samplesPos == c.samples.size()) {
    c.samples.clear();
    c.samplesPos = 0;
  } else if (c.samplesPos > (1u << 20)) {
    c.samples.erase(c.samples.begin(), c.samples.begin() + static_cast<long>(c.samplesPos));
    c.samplesPos = 0;
  }
  return static_cast<int>(n);
}

void reset_MBR() {
  if (!gLoaded) return;
  if (gUseLibrary) return gLib.reset();
  Child& c = gChild;
  if (Alive(c)) {
    // Ends what is pending and makes sure the child still answers (a few milliseconds).
    if (c.unflushed) {
      SendFlush(c);
    } else if (WriteAll(c, std::string(kSentinel) + " 0\n#\n")) {
      ++c.awaiting;
    }
    WaitAllFlushed(c);
  }
  // What a dropped utterance left may be long: its room goes back too.
  std::vector<std::uint8_t>().swap(c.samples);
  c.samplesPos = 0;
  if (!Alive(c)) {
    if (c.database.empty()) return;
    if (!Spawn(c)) {
      c.error = 1;
      c.errorText = std::string("o sintetizador MBROLA não pôde ser iniciado"_w);
      return;
    }
  }
  c.error = 0;
  c.errorText.clear();
  c.fatalText.clear();
}

int lastError_MBR() {
  if (!gLoaded) return 0;
  if (gUseLibrary) return gLib.lastError();
  Pump(gChild, 0, false);
  return gChild.error;
}

std::string lastErrorStr_MBR() {
  if (!gLoaded) return {};
  if (gUseLibrary) {
    char buf[256] = {};
    gLib.lastErrorStr(buf, sizeof buf - 1);
    return buf;
  }
  return gChild.errorText;
}

void setNoError_MBR(int noError) {
  if (!gLoaded) return;
  if (gUseLibrary) return gLib.setNoError(noError);
  // The child always runs with -e: unknown diphones are bridged by the engine before they
  // reach the synthesizer, and the end mark relies on the warning.
  gChild.noError = noError;
}

int getNoError_MBR() {
  if (!gLoaded) return 0;
  if (gUseLibrary) return gLib.getNoError();
  return gChild.noError;
}

void close_MBR() {
  if (!gLoaded) return;
  if (gUseLibrary) return gLib.close();
  Stop(gChild, 500);
  gChild.database.clear();
}

void SetMbrolaStallTimeout(int milliseconds) { kStallMs = milliseconds > 0 ? milliseconds : 8000; }

int MbrolaChildPid() { return gUseLibrary ? 0 : static_cast<int>(gChild.pid); }

std::string TakeMbrolaWarnings() {
  if (gUseLibrary) return {};
  Pump(gChild, 0, false);
  std::string w;
  w.swap(gChild.warnings);
  return w;
}

}  // namespace falare::platform
