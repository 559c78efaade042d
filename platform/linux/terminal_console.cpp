// The console in a terminal: raw mode, the alternate screen, colours and UTF-8 output, keys from
// the terminal's byte stream. The terminal is given back as it was on every way out: Close(),
// the end of the process, termination signals and crashes.
#include "platform/linux/terminal_console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/text.h"

namespace falare::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Alternate screen, normal cursor keys (ESC [ A: the decoder reads ESC O A as Ctrl+Up), no
// automatic wrapping (the last column stays put), focus reports, a
// blinking underline cursor (the console's caret), cursor hidden; the title is saved first.
// Leaving starts with CAN, which ends any sequence a signal may have cut in half.
constexpr char kEnterModes[] = "\x1b[22;0t\x1b[?1049h\x1b[?1l\x1b[?7l\x1b[?1004h\x1b[3 q\x1b[?25l";
constexpr char kLeaveModes[] = "\x18\x1b[0m\x1b[r\x1b[?1004l\x1b[0 q\x1b[?7h\x1b[?25h\x1b[?1049l\x1b[23;0t";
// A terminal without an alternate screen (the Linux text console) gets only what it knows; on
// leaving, the screen is cleared and the cursor put on the first row, so the shell's prompt
// does not land among the program's rows.
constexpr char kEnterPlainModes[] = "\x1b[?1l\x1b[?7l\x1b[?25l";
constexpr char kLeavePlainModes[] = "\x18\x1b[0m\x1b[r\x1b[?7h\x1b[?25h\x1b[H\x1b[2J";
const char* gLeave = kLeaveModes;

// ---- What the signal handlers and the exit hook need; only async-signal-safe use there ----

volatile sig_atomic_t gActive = 0;  // the terminal is in our modes
int gOutFd = -1;
int gInFd = -1;
termios gSaved{};
int gSignalPipe[2] = {-1, -1};
volatile sig_atomic_t gResized = 0;
volatile sig_atomic_t gContinued = 0;
volatile sig_atomic_t gSuspended = 0;  // given back for a stop; taken again on continuing

constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr int kOtherSignals[] = {SIGWINCH, SIGTSTP, SIGCONT};
struct sigaction gPrevious[NSIG];
bool gInstalled[NSIG] = {};

void WriteAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd pfd{fd, POLLOUT, 0};
        if (poll(&pfd, 1, 1000) > 0) continue;
      }
      return;  // the terminal is gone; nothing more can be shown
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

// Standard error, when it is the screen's terminal, goes to a memory file while the screen is
// shown (a library's warning or a notice would land among the cells and spoil them); what was
// written there is shown once the terminal is given back.
int gSavedStderr = -1;  // the terminal, while standard error is diverted
int gStderrKeep = -1;   // the memory file

void DivertStderr() {
  if (gSavedStderr >= 0) return;
  struct stat err {}, out {};
  if (fstat(STDERR_FILENO, &err) != 0 || fstat(gOutFd, &out) != 0 || !S_ISCHR(err.st_mode) ||
      err.st_rdev != out.st_rdev)
    return;
  if (gStderrKeep < 0) gStderrKeep = memfd_create("falare-stderr", MFD_CLOEXEC);
  if (gStderrKeep < 0) return;
  int saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (saved < 0) return;
  if (dup2(gStderrKeep, STDERR_FILENO) < 0) {
    close(saved);
    return;
  }
  gSavedStderr = saved;
}

// Async-signal-safe.
void RestoreStderr() {
  if (gSavedStderr < 0) return;
  dup2(gSavedStderr, STDERR_FILENO);
  close(gSavedStderr);
  gSavedStderr = -1;
  // The memory file shares its offset with the diverted descriptor: the offset is the length.
  off_t length = lseek(gStderrKeep, 0, SEEK_CUR);
  char buf[512];
  for (off_t at = 0; at < length;) {
    ssize_t n = pread(gStderrKeep, buf, sizeof buf, at);
    if (n <= 0) break;
    WriteAll(STDERR_FILENO, buf, static_cast<std::size_t>(n));
    at += n;
  }
  if (ftruncate(gStderrKeep, 0) == 0) lseek(gStderrKeep, 0, SEEK_SET);
}

// Gives the terminal back: modes off, original settings. Async-signal-safe.
void LeaveTerminal() {
  if (!gActive) return;
  gActive = 0;
  WriteAll(gOutFd, gLeave, std::strlen(gLeave));
  tcsetattr(gInFd, TCSAFLUSH, &gSaved);
  RestoreStderr();
}

void NotifyLoop() {
  if (gSignalPipe[1] >= 0) {
    ssize_t ignored = write(gSignalPipe[1], "s", 1);
    (void)ignored;
  }
}

// Termination and crashes: restore, then let the signal do what it did before us.
void OnEndingSignal(int sig) {
  int savedErrno = errno;
  LeaveTerminal();
  sigaction(sig, &gPrevious[sig], nullptr);
  raise(sig);  // delivered when this handler returns (the signal is blocked until then)
  errno = savedErrno;
}

// Suspension (kill -TSTP): give the terminal back, stop, and have the program's loop take the
// terminal again when it continues. The stop happens inside this handler, so a stop that the
// system discards (an orphaned process group) also ends here and the screen comes back.
void OnStopSignal(int sig) {
  int savedErrno = errno;
  if (gActive) gSuspended = 1;
  LeaveTerminal();
  struct sigaction dfl {}, ours {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, &ours);
  raise(sig);
  sigset_t set, old;
  sigemptyset(&set);
  sigaddset(&set, sig);
  pthread_sigmask(SIG_UNBLOCK, &set, &old);  // the stop takes effect here
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  sigaction(sig, &ours, nullptr);
  gContinued = 1;
  NotifyLoop();
  errno = savedErrno;
}

void OnContinueSignal(int) {
  int savedErrno = errno;
  gContinued = 1;
  NotifyLoop();
  errno = savedErrno;
}

void OnResizeSignal(int) {
  int savedErrno = errno;
  gResized = 1;
  NotifyLoop();
  errno = savedErrno;
}

void Install(int sig, void (*handler)(int)) {
  struct sigaction previous {};
  if (sigaction(sig, nullptr, &previous) != 0) return;
  if (previous.sa_handler == SIG_IGN && !(previous.sa_flags & SA_SIGINFO) && sig != SIGWINCH &&
      sig != SIGCONT)
    return;  // ignored on purpose (nohup): leave it so
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  if (sigaction(sig, &sa, nullptr) != 0) return;
  if (!gInstalled[sig]) gPrevious[sig] = previous;
  gInstalled[sig] = true;
}

void InstallSignalHandlers() {
  for (int sig : kEndingSignals) Install(sig, OnEndingSignal);
  Install(SIGWINCH, OnResizeSignal);
  Install(SIGTSTP, OnStopSignal);
  Install(SIGCONT, OnContinueSignal);
}

void RemoveSignalHandlers() {
  auto remove = [](int sig) {
    if (!gInstalled[sig]) return;
    sigaction(sig, &gPrevious[sig], nullptr);
    gInstalled[sig] = false;
  };
  for (int sig : kEndingSignals) remove(sig);
  for (int sig : kOtherSignals) remove(sig);
}

void LeaveTerminalAtExit() { LeaveTerminal(); }

// The wake-up pipe (written by threads that post to the queue) and the signal pipe (written by
// signal handlers) live as long as the process: a late writer never hits a closed descriptor.
int gWakePipe[2] = {-1, -1};

bool MakePipes() {
  for (int* fds : {gWakePipe, gSignalPipe}) {
    if (fds[0] >= 0) continue;
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
      fds[0] = fds[1] = -1;
      return false;
    }
  }
  return true;
}

void Drain(int fd) {
  char buf[64];
  while (fd >= 0 && read(fd, buf, sizeof buf) > 0) {
  }
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The title as an OSC 0 sequence: UTF-8, control characters left out.
std::string TitleSequence(std::string_view cp1252) {
  std::string clean;
  for (char c : cp1252) {
    auto b = static_cast<unsigned char>(c);
    if (b >= 32 && b != 127 && !(b >= 0x80 && b < 0xA0 && kCp1252High[b - 0x80] == 0)) clean.push_back(c);
  }
  return "\x1b]0;" + Cp1252ToUtf8(clean) + "\x07";
}

// Text handed to the terminal's own clipboard (OSC 52), UTF-8 in base64.
std::string ClipboardSequence(std::string_view cp1252) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string utf8 = Cp1252ToUtf8(cp1252), out = "\x1b]52;c;";
  for (std::size_t i = 0; i < utf8.size(); i += 3) {
    std::uint32_t v = static_cast<std::uint8_t>(utf8[i]) << 16;
    if (i + 1 < utf8.size()) v |= static_cast<std::uint8_t>(utf8[i + 1]) << 8;
    if (i + 2 < utf8.size()) v |= static_cast<std::uint8_t>(utf8[i + 2]);
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += i + 1 < utf8.size() ? kDigits[(v >> 6) & 63] : '=';
    out += i + 2 < utf8.size() ? kDigits[v & 63] : '=';
  }
  return out + "\x07";
}

// What is shown of a terminal narrower than the screen (instead of the screen).
std::string NarrowText(int cols, int rows) {
  return "O terminal precisa de pelo menos " + std::to_string(kColumns) + " colunas; agora tem " +
         std::to_string(cols) + " colunas e " + std::to_string(rows) + " linhas. Aumente a janela do terminal.";
}
// What is said, once each in a run: a narrow terminal, and a short one (its rows that fit are
// shown).
std::string NarrowNotice() {
  return "O terminal tem menos de " + std::to_string(kColumns) + " colunas: aumente a janela.";
}
std::string ShortNotice(int rows) {
  return "O terminal tem " + std::to_string(rows) + " linhas: aparecem as que cabem, com o cursor.";
}

// The message shown instead of the screen when the terminal is too narrow, wrapped to its width.
std::string TooSmallScreen(int cols, int rows) {
  std::string text = NarrowText(cols, rows);
  std::string out = "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
  int width = cols > 0 ? cols : kColumns;
  int line = 1;
  std::size_t i = 0;
  while (i < text.size() && (rows <= 0 || line <= rows)) {
    // Break at the last blank that keeps the line within the width (characters, not bytes).
    std::size_t end = i, lastBlank = std::string::npos;
    int count = 0;
    while (end < text.size() && count < width) {
      if (text[end] == ' ') lastBlank = end;
      ++count;
      ++end;
    }
    if (end < text.size() && lastBlank != std::string::npos && lastBlank > i) end = lastBlank;
    out += "\x1b[" + std::to_string(line) + ";1H" + text.substr(i, end - i);
    i = end;
    while (i < text.size() && text[i] == ' ') ++i;
    ++line;
  }
  return out;
}

class TerminalConsole final : public ConsoleDevice {
 public:
  ~TerminalConsole() override { Close(); }

  bool Open(const ConsoleOptions& options, const ScreenCells& cells, std::string& error) override {
    if (open_) return true;
    if (gActive) {
      error = "o terminal já está em uso por outro console";
      return false;
    }
    if (Env("TERM") == "dumb") {
      error = "este terminal (TERM=dumb) não sabe posicionar o cursor nem mostrar cores";
      return false;
    }
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
      inFd_ = STDIN_FILENO;
      outFd_ = STDOUT_FILENO;
    } else {
      ownFd_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (ownFd_ < 0) {
        error = "não há terminal para mostrar a tela";
        return false;
      }
      inFd_ = outFd_ = ownFd_;
    }
    if (tcgetattr(inFd_, &gSaved) != 0) {
      error = std::string("não consegui ler os modos do terminal: ") + std::strerror(errno);
      CloseOwnFd();
      return false;
    }
    if (!MakePipes()) {
      error = std::string("não consegui preparar o terminal: ") + std::strerror(errno);
      CloseOwnFd();
      return false;
    }
    gInFd = inFd_;
    gOutFd = outFd_;
    decoder_.erase = gSaved.c_cc[VERASE];
    decoder_.applicationCursor = false;  // kEnterModes sets normal cursor keys
    plain_ = !terminal::HasAlternateScreen(Env("TERM"));
    gLeave = plain_ ? kLeavePlainModes : kLeaveModes;
    escTimeoutMs_ = terminal::EscTimeoutMs(std::getenv("FALARE_ESC_DELAY"));
    cells_ = cells;
    painter_.emplace(terminal::ChooseColourMode(Env("TERM"), Env("COLORTERM")));
    title_ = options.title;
    static bool exitHookInstalled = false;
    if (!exitHookInstalled) {
      exitHookInstalled = true;
      std::atexit(LeaveTerminalAtExit);
    }
    InstallSignalHandlers();
    if (!EnterTerminal()) {
      error = std::string("não consegui pôr o terminal em modo bruto: ") + std::strerror(errno);
      RemoveSignalHandlers();
      CloseOwnFd();
      return false;
    }
    open_ = true;
    focus_ = true;
    inputClosed_ = false;
    Present();
    return true;
  }

  void Close() override {
    if (!open_) return;
    open_ = false;
    gSuspended = 0;
    if (queue_) queue_->SetWaker(nullptr);
    queue_ = nullptr;
    LeaveTerminal();
    RemoveSignalHandlers();
    CloseOwnFd();
    painter_.reset();
    pending_.clear();
  }

  void Poll(MessageQueue& queue) override {
    if (!open_) return;
    HandleSignals();
    if (!Usable()) return;
    Attach(queue);
    ReadInput(queue);
    if (!pending_.empty() && Clock::now() - pendingSince_ >= std::chrono::milliseconds(escTimeoutMs_))
      Decode(queue, true);
  }

  void Wait(MessageQueue& queue, int timeoutMs, bool /*keyWanted*/) override {
    if (open_) HandleSignals();
    if (!Usable()) {
      queue.Wait(timeoutMs);
      return;
    }
    Attach(queue);
    const auto start = Clock::now();
    for (;;) {
      Poll(queue);
      if (!queue.Empty() || !Usable()) return;
      if (std::exchange(noticeWake_, false)) return;  // a new notice is said without waiting for a key
      int limit = -1;
      if (timeoutMs >= 0) {
        auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        if (spent >= timeoutMs) return;
        limit = static_cast<int>(timeoutMs - spent);
      }
      if (!pending_.empty()) {
        auto since = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - pendingSince_).count();
        int left = static_cast<int>(std::max<long long>(escTimeoutMs_ - since, 0)) + 1;
        limit = limit < 0 ? left : std::min(limit, left);
      }
      pollfd fds[3] = {{inputClosed_ ? -1 : inFd_, POLLIN, 0}, {gWakePipe[0], POLLIN, 0}, {gSignalPipe[0], POLLIN, 0}};
      int n = poll(fds, 3, limit);
      if (n < 0 && errno != EINTR) return;
      Drain(gWakePipe[0]);
    }
  }

  void CellsChanged(int, int, int) override {}  // every Present compares all cells
  void Scrolled() override {
    if (painter_) painter_->NoteScrolled();
  }
  void AllChanged() override {}

  void Present() override {
    if (!open_) return;
    HandleSignals();
    if (!Usable() || tooSmall_) return;
    std::string out;
    if (!titleShown_ && !plain_) {
      out += TitleSequence(title_);
      titleShown_ = true;
    }
    painter_->Paint(cells_, out);
    if (!out.empty()) WriteAll(outFd_, out.data(), out.size());
  }

  void SetCaret(bool shown, int column, int row) override {
    if (painter_) painter_->SetCaret(shown, column, row);
  }

  void SetTitle(std::string_view cp1252) override {
    title_ = std::string(cp1252);
    titleShown_ = false;
    if (Usable() && !plain_) {
      std::string seq = TitleSequence(title_);
      WriteAll(outFd_, seq.data(), seq.size());
      titleShown_ = true;
    }
  }

  void Beep() override {
    if (Usable()) WriteAll(outFd_, "\a", 1);
  }

  // The clipboard lives in the program (a terminal gives no dependable way to read the user's
  // clipboard); copied text is also offered to the terminal's clipboard where it takes it.
  std::optional<std::string> GetClipboard() override { return clipboard_; }
  bool SetClipboard(std::string_view cp1252) override {
    clipboard_ = std::string(cp1252);
    constexpr std::size_t kMaxOffered = 64 * 1024;
    if (Usable() && cp1252.size() <= kMaxOffered && Env("TERM") != "linux") {
      std::string seq = ClipboardSequence(cp1252);
      WriteAll(outFd_, seq.data(), seq.size());
    }
    return true;
  }

  // Below the screen when the terminal has a row to spare; else in the title until a key.
  void ShowNotice(std::string_view cp1252) override {
    if (!Usable()) return;
    std::string out;
    if (rows_ > kRows && !tooSmall_) {
      std::string line(cp1252.substr(0, std::min<std::size_t>(cp1252.size(), cols_)));
      out = "\x1b[?25l\x1b[0m\x1b[" + std::to_string(kRows + 1) + ";1H\x1b[2K" + Cp1252ToUtf8(line);
      painter_->ForgetCursor();
    } else if (!plain_) {
      out = TitleSequence(cp1252);
      titleShown_ = false;  // the program's title comes back with the next key
    }
    WriteAll(outFd_, out.data(), out.size());
    Present();
  }

  // A notice counts as said once taken; one replaced before that may come again.
  std::string TakeNotice() override {
    if (noticeSaid_) *noticeSaid_ = true;
    noticeSaid_ = nullptr;
    return std::exchange(notice_, std::string());
  }

  bool HasFocus() const override { return focus_; }
  bool SeesKeyReleases() const override { return false; }

 private:
  // Open and still holding the terminal (the exit hook or a signal may have given it back).
  bool Usable() const { return open_ && gActive; }

  bool EnterTerminal() {
    termios raw = gSaved;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(inFd_, TCSAFLUSH, &raw) != 0) return false;
    gActive = 1;
    DivertStderr();
    if (plain_) WriteAll(outFd_, kEnterPlainModes, sizeof kEnterPlainModes - 1);
    else WriteAll(outFd_, kEnterModes, sizeof kEnterModes - 1);
    painter_->Invalidate();
    titleShown_ = false;
    CheckSize();
    return true;
  }

  void Attach(MessageQueue& queue) {
    if (queue_ == &queue) return;
    if (queue_) queue_->SetWaker(nullptr);
    queue_ = &queue;
    int fd = gWakePipe[1];
    queue.SetWaker([fd] {
      ssize_t ignored = write(fd, "w", 1);  // a full pipe already wakes the poll
      (void)ignored;
    });
  }

  // Resizes and a return from suspension, noted by the signal handlers.
  void HandleSignals() {
    Drain(gSignalPipe[0]);
    if (gContinued) {
      // Back from a stop: whoever had the terminal meanwhile may have changed its modes.
      gContinued = 0;
      if (open_ && (gActive || gSuspended)) {
        gSuspended = 0;
        EnterTerminal();
        Present();
      }
    }
    if (gResized) {
      gResized = 0;
      if (Usable()) CheckSize();
    }
  }

  void SetNotice(std::string text, bool* said) {
    notice_ = std::move(text);
    noticeSaid_ = said;
    noticeWake_ = true;
  }

  // Too narrow a terminal shows a message until it is made large enough; a terminal with fewer
  // rows than the screen shows the rows that fit. Each is said the first time it happens.
  void CheckSize() {
    winsize ws{};
    int cols = kColumns, rows = kRows;
    if (ioctl(outFd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
      cols = ws.ws_col;
      rows = ws.ws_row;
    }
    bool small = cols < kColumns;
    bool shortRows = !small && rows < kRows;
    if (small) {
      std::string msg = TooSmallScreen(cols, rows);
      WriteAll(outFd_, msg.data(), msg.size());
      if (!narrowSaid_) SetNotice(NarrowNotice(), &narrowSaid_);
    } else {
      if (tooSmall_ || cols != cols_ || rows != rows_)
        painter_->Invalidate();  // the terminal may have reflowed or cleared what it showed
      painter_->SetVisibleRows(rows);
      if (shortRows && !shortSaid_) SetNotice(ShortNotice(rows), &shortSaid_);
    }
    tooSmall_ = small;
    cols_ = cols;
    rows_ = rows;
    if (!small) Present();
  }

  void ReadInput(MessageQueue& queue) {
    if (inputClosed_) return;
    char buf[512];
    bool got = false;
    for (;;) {
      pollfd pfd{inFd_, POLLIN, 0};
      if (poll(&pfd, 1, 0) <= 0) break;
      if (!(pfd.revents & POLLIN)) {
        if (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) TerminalGone(queue);
        break;
      }
      ssize_t n = read(inFd_, buf, sizeof buf);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) break;
      if (n <= 0) {
        TerminalGone(queue);
        break;
      }
      pending_.append(buf, static_cast<std::size_t>(n));
      got = true;
    }
    if (got) {
      pendingSince_ = Clock::now();
      Decode(queue, false);
    }
  }

  void Decode(MessageQueue& queue, bool flush) {
    terminal::KeyDecodeResult r = terminal::DecodeTerminalInput(pending_, flush, decoder_);
    pending_.erase(0, r.consumed);
    if (!r.messages.empty() && !titleShown_) Present();
    for (const Message& m : r.messages) {
      if (m.id == MsgFocus) focus_ = m.wparam != 0;
      queue.Post(m);
    }
  }

  // The terminal hung up: as when the user closes the window.
  void TerminalGone(MessageQueue& queue) {
    inputClosed_ = true;
    queue.Post({MsgClose, 0, 0});
  }

  void CloseOwnFd() {
    if (ownFd_ >= 0) close(ownFd_);
    ownFd_ = inFd_ = outFd_ = -1;
  }

  bool open_ = false;
  int inFd_ = -1, outFd_ = -1, ownFd_ = -1;
  ScreenCells cells_;
  std::optional<terminal::TerminalPainter> painter_;
  bool tooSmall_ = false;
  bool narrowSaid_ = false, shortSaid_ = false, noticeWake_ = false;
  bool* noticeSaid_ = nullptr;  // the flag of the notice waiting to be taken
  bool plain_ = false;  // no alternate screen, no title (the Linux text console)
  std::string notice_;
  int cols_ = 0, rows_ = 0;
  std::string pending_;
  Clock::time_point pendingSince_;
  terminal::DecoderSettings decoder_;
  int escTimeoutMs_ = terminal::kDefaultEscTimeoutMs;
  MessageQueue* queue_ = nullptr;
  bool inputClosed_ = false;
  std::optional<std::string> clipboard_ = std::string();
  bool focus_ = true;
  std::string title_;
  bool titleShown_ = false;
};

}  // namespace

std::unique_ptr<ConsoleDevice> MakeTerminalConsole() { return std::make_unique<TerminalConsole>(); }

}  // namespace falare::platform
