// A stand-in for the Speech Dispatcher daemon, speaking its protocol (SSIP) on a Unix socket:
// it records every command and text it gets, answers with modules and voices given by the
// test, and sends the begin and end notices of each text when told (or at once).
#pragma once
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace falare::testing {

class FakeSpeechd {
 public:
  struct Options {
    std::vector<std::string> modules{"um", "dois", "tres"};
    // name, language, variant
    std::vector<std::vector<std::string>> voices{
        {"English", "en", "none"}, {"Portuguese (Portugal)", "pt", "none"},
        {"Portuguese (Brazil)+Adam", "pt-BR", "Adam"}, {"Portuguese (Brazil)", "pt-BR", "none"}};
    bool mute = false;       // accept connections, never answer
    bool endAtOnce = true;   // BEGIN and END right after a text is queued
  };

  explicit FakeSpeechd(Options options);
  ~FakeSpeechd();

  // "unix_socket:PATH", for SPEECHD_ADDRESS.
  std::string Address() const { return "unix_socket:" + path_; }
  std::vector<std::string> Commands();
  std::vector<std::string> Texts();
  bool Saw(const std::string& commandStart);
  // Sends END for every text begun and not ended.
  void FinishAll();
  // Texts queued so far.
  int Queued();

 private:
  void Serve();
  void Send(const std::string& s);
  void Handle(const std::string& line);

  Options options_;
  std::string dir_, path_;
  int listenFd_ = -1;
  std::atomic<int> clientFd_{-1};
  std::atomic<bool> quit_{false};
  std::thread thread_;
  std::mutex mutex_, sendMutex_;
  std::vector<std::string> commands_, texts_;
  std::vector<int> open_;
  int nextId_ = 100;
  bool receiving_ = false;
  std::string data_;
};

}  // namespace falare::testing
