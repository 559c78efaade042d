/*
 * A one-client SSIP server on a Unix socket in a fresh temporary directory, run on its own thread.
 * Serve accepts a client, cuts its bytes into CRLF lines and passes each line to Handle, which
 * records it and replies. After SPEAK, Handle gathers text lines up to "." and queues the text
 * under a new id starting at 100, then sends the queued and BEGIN notices, and END at once when
 * endAtOnce is set. FinishAll and CANCEL empty the open ids so that each id gets one ending.
 * Handle's parsing state is touched only by the server thread, while the recorded lists are shared
 * with the test under mutex_.
 */
#include "tests/voices/fake_speechd.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace falare::testing {

FakeSpeechd::FakeSpeechd(Options options) : options_(std::move(options)) {
  // A short fixed parent keeps the socket path within sun_path; no directory, no daemon (the
  // test then fails with the reason instead of crashing on a null name).
  char tmpl[] = "/tmp/falare-fake-speechd.XXXXXX";
  if (mkdtemp(tmpl) == nullptr)
    throw std::runtime_error(std::string("cannot make a directory for the fake daemon: ") + std::strerror(errno));
  dir_ = tmpl;
  path_ = dir_ + "/ssip.sock";
  listenFd_ = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The address is zeroed and at most sizeof sun_path - 1 bytes are copied, so the path stays
  // NUL-terminated.
  path_.copy(addr.sun_path, sizeof addr.sun_path - 1);
  bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  listen(listenFd_, 4);
  // The thread starts last, once the socket is listening and listenFd_ is set.
  thread_ = std::thread([this] { Serve(); });
}

FakeSpeechd::~FakeSpeechd() {
  // Serve checks quit_ after each poll of at most 20 ms, so the join returns soon.
  quit_ = true;
  thread_.join();
  if (clientFd_ >= 0) close(clientFd_);
  close(listenFd_);
  std::filesystem::remove_all(dir_);
}

std::vector<std::string> FakeSpeechd::Commands() {
  std::lock_guard lock(mutex_);
  return commands_;
}

std::vector<std::string> FakeSpeechd::Texts() {
  std::lock_guard lock(mutex_);
  return texts_;
}

// A case-sensitive prefix match over a copy of the commands taken under the lock.
bool FakeSpeechd::Saw(const std::string& start) {
  for (const auto& c : Commands())
    if (c.rfind(start, 0) == 0) return true;
  return false;
}

int FakeSpeechd::Queued() {
  std::lock_guard lock(mutex_);
  return static_cast<int>(texts_.size());
}

void FakeSpeechd::Send(const std::string& s) {
  std::lock_guard lock(sendMutex_);
  const int fd = clientFd_;
  // clientFd_ is read once. With no client the message is dropped, and sendMutex_ keeps whole
  // messages from the test thread and the server thread from interleaving.
  if (fd >= 0) (void)!write(fd, s.data(), s.size());
}

void FakeSpeechd::FinishAll() {
  std::vector<int> ids;
  {
    std::lock_guard lock(mutex_);
    // Swapping under the lock takes every open id exactly once; the notices are sent after the
    // lock is released.
    ids.swap(open_);
  }
  for (int id : ids) Send("702-" + std::to_string(id) + "\r\n702-7\r\n702 END\r\n");
}

void FakeSpeechd::Handle(const std::string& line) {
  if (receiving_) {
    if (line != ".") {
      // A text sent over several lines is joined with '\n', the CRLFs having been stripped
      // already.
      data_ += (data_.empty() ? "" : "\n") + line;
      return;
    }
    receiving_ = false;
    const int id = nextId_++;
    {
      std::lock_guard lock(mutex_);
      texts_.push_back(data_);
      open_.push_back(id);
    }
    data_.clear();
    const std::string sid = std::to_string(id);
    Send("225-" + sid + "\r\n225 OK MESSAGE QUEUED\r\n");
    Send("701-" + sid + "\r\n701-7\r\n701 BEGIN\r\n");
    if (options_.endAtOnce) FinishAll();
    return;
  }
  {
    std::lock_guard lock(mutex_);
    commands_.push_back(line);
  }
  std::string upper = line;
  // Commands are matched case-insensitively but recorded as sent.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto starts = [&](const char* s) { return upper.rfind(s, 0) == 0; };
  if (starts("SPEAK")) {
    receiving_ = true;
    Send("230 OK RECEIVING DATA\r\n");
  } else if (starts("HISTORY GET CLIENT_ID")) {
    Send("245-7\r\n245 OK CLIENT ID SENT\r\n");
  } else if (starts("LIST OUTPUT_MODULES")) {
    std::string r;
    for (const auto& m : options_.modules) r += "250-" + m + "\r\n";
    Send(r + "250 OK MODULE LIST SENT\r\n");
  } else if (starts("LIST SYNTHESIS_VOICES")) {
    std::string r;
    for (const auto& v : options_.voices) r += "249-" + v[0] + "\t" + v[1] + "\t" + v[2] + "\r\n";
    Send(r + "249 OK VOICE LIST SENT\r\n");
  } else if (starts("CANCEL")) {
    std::vector<int> ids;
    {
      std::lock_guard lock(mutex_);
      ids.swap(open_);
    }
    Send("213 OK CANCELED\r\n");
    for (int id : ids) Send("703-" + std::to_string(id) + "\r\n703-7\r\n703 CANCELED\r\n");
  } else if (starts("QUIT")) {
    Send("231 HAPPY HACKING\r\n");
  } else {
    Send("200 OK\r\n");
  }
}

void FakeSpeechd::Serve() {
  std::string buffer;
  while (!quit_) {
    if (clientFd_ < 0) {
      pollfd p{listenFd_, POLLIN, 0};
      if (poll(&p, 1, 20) > 0) {
        clientFd_ = accept(listenFd_, nullptr, nullptr);
        // A new client starts with no partial line and no unfinished SPEAK.
        buffer.clear();
        receiving_ = false;
      }
      continue;
    }
    pollfd p{clientFd_, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    char chunk[4096];
    const ssize_t n = read(clientFd_, chunk, sizeof chunk);
    if (n <= 0) {
      close(clientFd_);
      clientFd_ = -1;
      continue;
    }
    // When muted, input is read and thrown away, so the client gets no replies.
    if (options_.mute) continue;
    buffer.append(chunk, static_cast<std::size_t>(n));
    // A line without its CRLF yet stays in the buffer until the rest arrives.
    for (std::size_t end; (end = buffer.find("\r\n")) != std::string::npos;) {
      const std::string line = buffer.substr(0, end);
      buffer.erase(0, end + 2);
      Handle(line);
    }
  }
}

}  // namespace falare::testing
