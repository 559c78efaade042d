// Speech Dispatcher through libspeechd. The library waits without limit for the daemon's
// answers (a daemon with no sound server never answers), so every library call runs on a
// worker thread of the session and the program's thread waits for it with a time limit. A call
// that does not come back in time marks the session dead: from then on it is silent and idle,
// and the worker is left behind (it ends with the process).
#include <speech-dispatcher/libspeechd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <poll.h>
#include <mutex>
#include <thread>

#include "platform/speech_service.h"

namespace falare::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Opening and short settings; the voice list of a large module takes a few seconds.
constexpr auto kOpenPatience = std::chrono::seconds(5);
constexpr auto kCallPatience = std::chrono::seconds(5);
constexpr auto kListPatience = std::chrono::seconds(20);

long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

void RaiseTo(std::atomic<long long>& value, long long candidate) {
  long long seen = value.load();
  while (candidate > seen && !value.compare_exchange_weak(seen, candidate)) {
  }
}

struct Shared {
  std::mutex mutex;
  std::condition_variable cv;
  struct Job {
    bool text = false;  // a Say, dropped by a purge
    std::function<void()> run;
  };
  std::deque<Job> jobs;
  bool quit = false;
  SPDConnection* connection = nullptr;  // used by the worker only
  std::function<void()> wake;

  std::atomic<bool> dead{false};
  int socket = -1;                          // the connection's socket, watched for a hang-up
  std::atomic<long long> jobSinceMs{0};     // when the running job began; 0 when none runs
  bool finished = false;  // the worker closed the connection (under mutex)
  std::atomic<long long> clientId{-1};
  std::atomic<long long> submitted{0};  // texts given to Say
  std::atomic<long long> handled{0};    // of those, passed to the daemon, failed or purged
  std::atomic<long long> lastId{0};     // the daemon's id of the last text queued
  std::atomic<long long> doneId{0};     // highest id ended or cancelled, or the purge floor
  std::atomic<long long> begunId{0};    // highest id that began to sound
};

// The notices carry the client's id but no user data: live sessions are found in this list. It
// lives until the process is gone: a session held by a static object ends after static
// destructors ran, and the library's thread may deliver a notice until then.
struct SessionList {
  std::mutex mutex;
  std::vector<std::shared_ptr<Shared>> list;
};
SessionList& Sessions() {
  static auto* sessions = new SessionList;
  return *sessions;
}

std::shared_ptr<Shared> FindSession(std::size_t clientId) {
  std::lock_guard lock(Sessions().mutex);
  for (const auto& s : Sessions().list)
    if (s->clientId.load() == static_cast<long long>(clientId)) return s;
  return nullptr;
}

void OnBegin(std::size_t msgId, std::size_t clientId, SPDNotificationType) {
  if (auto s = FindSession(clientId)) {
    RaiseTo(s->begunId, static_cast<long long>(msgId));
    if (s->wake) s->wake();
  }
}

void OnEnd(std::size_t msgId, std::size_t clientId, SPDNotificationType) {
  if (auto s = FindSession(clientId)) {
    RaiseTo(s->doneId, static_cast<long long>(msgId));
    if (s->wake) s->wake();
  }
}

void WorkerLoop(std::shared_ptr<Shared> s) {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(s->mutex);
      s->cv.wait(lock, [&] { return s->quit || !s->jobs.empty(); });
      if (s->jobs.empty()) break;
      job = std::move(s->jobs.front().run);
      s->jobs.pop_front();
    }
    s->jobSinceMs = NowMs();
    job();
    s->jobSinceMs = 0;
  }
  if (s->connection) spd_close(s->connection);
  s->connection = nullptr;
  {
    std::lock_guard lock(s->mutex);
    s->finished = true;
  }
  s->cv.notify_all();
}

class Session : public SpeechDispatcherSession {
 public:
  Session(std::shared_ptr<Shared> shared, std::thread worker)
      : s_(std::move(shared)), worker_(std::move(worker)) {}

  ~Session() override {
    bool finished = false;
    {
      std::unique_lock lock(s_->mutex);
      s_->quit = true;
      s_->cv.notify_all();
      if (!s_->dead) finished = s_->cv.wait_for(lock, kCallPatience, [&] { return s_->finished; });
    }
    if (finished) {
      worker_.join();
    } else {
      worker_.detach();  // stuck inside the library, maybe for good
    }
    std::lock_guard lock(Sessions().mutex);
    auto& list = Sessions().list;
    list.erase(std::remove(list.begin(), list.end(), s_), list.end());
  }

  std::vector<std::string> OutputModules() override {
    return Call<std::vector<std::string>>(kCallPatience, [](SPDConnection* c) {
      std::vector<std::string> result;
      char** list = spd_list_modules(c);
      for (char** p = list; p && *p; ++p) result.emplace_back(*p);
      if (list) free_spd_modules(list);
      return result;
    });
  }

  bool SetOutputModule(const std::string& module) override {
    return Setting([module](SPDConnection* c) { return spd_set_output_module(c, module.c_str()); });
  }

  std::string OutputModule() override {
    return Call<std::string>(kCallPatience, [](SPDConnection* c) {
      std::string result;
      if (char* m = spd_get_output_module(c)) {
        result = m;
        std::free(m);
      }
      return result;
    });
  }

  std::vector<SystemVoice> Voices() override {
    return Call<std::vector<SystemVoice>>(kListPatience, [](SPDConnection* c) {
      std::vector<SystemVoice> result;
      SPDVoice** list = spd_list_synthesis_voices(c);
      for (SPDVoice** p = list; p && *p; ++p)
        result.push_back({(*p)->name ? (*p)->name : "", (*p)->language ? (*p)->language : "",
                          (*p)->variant ? (*p)->variant : ""});
      if (list) free_spd_voices(list);
      return result;
    });
  }

  bool SetVoice(const std::string& name) override {
    return Setting([name](SPDConnection* c) { return spd_set_synthesis_voice(c, name.c_str()); });
  }
  bool SetLanguage(const std::string& language) override {
    return Setting([language](SPDConnection* c) { return spd_set_language(c, language.c_str()); });
  }
  bool SetRate(int rate) override {
    rate = std::clamp(rate, -100, 100);
    return Setting([rate](SPDConnection* c) { return spd_set_voice_rate(c, rate); });
  }
  bool SetPitch(int pitch) override {
    pitch = std::clamp(pitch, -100, 100);
    return Setting([pitch](SPDConnection* c) { return spd_set_voice_pitch(c, pitch); });
  }

  bool Say(const std::string& utf8) override {
    if (Gone()) return false;
    s_->submitted++;
    auto s = s_;
    Post(true, [s, text = utf8](SPDConnection* c) {
      const int id = spd_say(c, SPD_TEXT, text.c_str());
      if (id > 0) {
        RaiseTo(s->lastId, id);
      }
      s->handled++;
      if (s->wake) s->wake();
    });
    return true;
  }

  void Cancel() override {
    if (s_->dead) return;
    {
      // Texts not yet passed to the daemon are dropped here.
      std::lock_guard lock(s_->mutex);
      const auto texts = std::count_if(s_->jobs.begin(), s_->jobs.end(), [](const auto& j) { return j.text; });
      s_->handled += static_cast<long long>(texts);
      std::erase_if(s_->jobs, [](const auto& j) { return j.text; });
    }
    RaiseTo(s_->doneId, s_->lastId.load());
    auto s = s_;
    Post(false, [s](SPDConnection* c) {
      spd_cancel(c);
      RaiseTo(s->doneId, s->lastId.load());
    });
  }

  int PendingTexts() override {
    if (Gone()) return 0;
    const long long unsent = s_->submitted.load() - s_->handled.load();
    return static_cast<int>(std::max(0LL, unsent)) + (s_->doneId.load() < s_->lastId.load() ? 1 : 0);
  }

  bool AudioRunning() override { return !Gone() && s_->begunId.load() > s_->doneId.load(); }

  bool WaitIdle(int milliseconds) override {
    const auto until = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
      if (PendingTexts() == 0) return true;
      if (Clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

 private:
  // A daemon that closed the connection, or a library call that has not come back for longer
  // than any call takes, leaves the session dead: no notice will ever come.
  bool Gone() {
    if (s_->dead) return true;
    const long long since = s_->jobSinceMs.load();
    bool gone = since != 0 && NowMs() - since > std::chrono::duration_cast<std::chrono::milliseconds>(kCallPatience).count();
    pollfd p{s_->socket, POLLRDHUP, 0};
    if (!gone && s_->socket >= 0 && poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)))
      gone = true;
    if (gone) s_->dead = true;
    return gone;
  }

  void Post(bool text, std::function<void(SPDConnection*)> job) {
    auto s = s_;
    {
      std::lock_guard lock(s_->mutex);
      s_->jobs.push_back({text, [s, job = std::move(job)] {
                            if (s->connection) job(s->connection);
                          }});
    }
    s_->cv.notify_all();
  }

  // Runs a job on the worker and waits for it at most `patience`. A job that does not come
  // back in time marks the session dead and gives an empty result; everything it touches lives
  // on the heap, so it may still finish later without harm.
  template <typename T>
  T Call(Clock::duration patience, std::function<T(SPDConnection*)> f) {
    if (s_->dead) return T{};
    struct Done {
      std::mutex m;
      std::condition_variable cv;
      bool done = false;
      T result{};
    };
    auto done = std::make_shared<Done>();
    Post(false, [done, f = std::move(f)](SPDConnection* c) {
      T result = f(c);
      std::lock_guard l(done->m);
      done->result = std::move(result);
      done->done = true;
      done->cv.notify_all();
    });
    std::unique_lock lock(done->m);
    if (done->cv.wait_for(lock, patience, [&] { return done->done; })) return std::move(done->result);
    s_->dead = true;
    return T{};
  }

  bool Setting(std::function<int(SPDConnection*)> f) {
    return Call<int>(kCallPatience, [f = std::move(f)](SPDConnection* c) { return f(c) == 0 ? 1 : 0; }) == 1;
  }

  std::shared_ptr<Shared> s_;
  std::thread worker_;
};

}  // namespace

std::unique_ptr<SpeechDispatcherSession> OpenSpeechDispatcher(const std::string& clientName,
                                                              std::function<void()> wake,
                                                              std::string* error) {
  auto s = std::make_shared<Shared>();
  s->wake = std::move(wake);
  struct Opened {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    bool abandoned = false;
    std::string error;
  };
  auto opened = std::make_shared<Opened>();
  std::thread worker([s, opened, clientName] {
    char* addressError = nullptr;
    SPDConnectionAddress* address = spd_get_default_address(&addressError);
    SPDConnection* c = nullptr;
    std::string why;
    if (!address) {
      why = addressError ? addressError : "endereço do Speech Dispatcher inválido";
    } else {
      char* openError = nullptr;
      c = spd_open2(clientName.c_str(), "main", nullptr, SPD_MODE_THREADED, address, 0, &openError);
      if (!c) why = openError ? openError : "o Speech Dispatcher não respondeu";
      std::free(openError);
      SPDConnectionAddress__free(address);
    }
    std::free(addressError);
    long long id = -1;
    if (c) {
      char* reply = nullptr;
      if (spd_execute_command_with_reply(c, "HISTORY GET CLIENT_ID", &reply) == 0 && reply) {
        // "245-<id>\r\n245 OK CLIENT ID SENT"
        if (std::strncmp(reply, "245-", 4) == 0) id = std::atoll(reply + 4);
      }
      std::free(reply);
      c->callback_begin = OnBegin;
      c->callback_end = OnEnd;
      c->callback_cancel = OnEnd;
      spd_set_notification_on(c, SPD_BEGIN);
      spd_set_notification_on(c, SPD_END);
      spd_set_notification_on(c, SPD_CANCEL);
      if (id < 0) {
        why = "o Speech Dispatcher não deu a identidade do cliente";
        spd_close(c);
        c = nullptr;
      }
    }
    {
      std::lock_guard lock(opened->m);
      if (opened->abandoned) {
        if (c) spd_close(c);
        return;
      }
      s->connection = c;
      s->socket = c ? c->socket : -1;
      s->clientId = id;
      opened->error = why;
      opened->done = true;
    }
    opened->cv.notify_all();
    if (c) WorkerLoop(s);
  });
  {
    std::unique_lock lock(opened->m);
    if (!opened->cv.wait_for(lock, kOpenPatience, [&] { return opened->done; })) {
      opened->abandoned = true;
      lock.unlock();
      worker.detach();
      if (error) *error = "o Speech Dispatcher não respondeu a tempo";
      return nullptr;
    }
  }
  if (!s->connection) {
    worker.join();
    if (error) *error = opened->error;
    return nullptr;
  }
  {
    std::lock_guard lock(Sessions().mutex);
    Sessions().list.push_back(s);
  }
  return std::make_unique<Session>(s, std::move(worker));
}

}  // namespace falare::platform
