// The module's Synth: Quira turns the message, piece by piece, into MBROLA input, MBROLA makes
// the samples, and a wave device of the platform layer plays them on the sound server as they
// come, never more than a short stretch ahead of what is heard. One thread speaks; the
// protocol's thread only hands it messages and raises the stop and pause flags.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/wave_device.h"
#include "tools/sd_quira/module_protocol.h"

namespace falare::sdquira {

class QuiraSynth final : public Synth {
 public:
  // `dataRoot` holds quira/portug.*; `write` sends events (shared with the protocol's replies).
  QuiraSynth(std::string dataRoot, std::string defaultVoice,
             std::function<void(std::string_view)> write);
  ~QuiraSynth() override;

  bool Init(std::string& error) override;
  bool OpenAudio(const std::map<std::string, std::string>& settings, std::string& error) override;
  bool AudioReady() override;
  std::vector<Voice> Voices() override;
  bool Busy() override;
  void Speak(SpeechRequest request) override;
  void Stop() override;
  void Pause() override;
  void Shutdown() override;

 private:
  enum class Outcome { End, Stopped, Paused };
  void Worker();
  Outcome SpeakOne(const SpeechRequest& request);
  bool UseVoice(const std::string& name);
  // Drops what a cut message left in MBROLA.
  void SettleSynthesizer();
  void Event(std::string_view text);
  // Writes a line to the daemon's log (standard error), only the first time it is seen.
  void LogOnce(const std::string& text);

  std::string dataRoot_;
  std::string defaultVoice_;
  std::function<void(std::string_view)> write_;
  std::vector<Voice> voices_;
  std::string currentVoice_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<SpeechRequest> pending_;
  bool busy_ = false;
  bool quit_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<bool> pause_{false};
  std::unique_ptr<platform::WaveDevice> device_;
  std::int64_t nextTag_ = 1;
  // Bytes handed to the device and not given back, counted as its BytesPlayed counts them:
  // sound written up to here is heard once BytesPlayed reaches it.
  std::uint64_t written_ = 0;
  bool mbrolaPending_ = false;  // MBROLA holds input or output of a cut message
  std::set<std::string> logged_;
  std::thread worker_;
};

// Brazilian Portuguese MBROLA voices installed (br1, br2, ...): name -> database file.
std::vector<std::pair<std::string, std::string>> InstalledBrazilianVoices();

}  // namespace falare::sdquira
