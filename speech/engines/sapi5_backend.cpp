#include "speech/engines/sapi5_backend.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "console/console.h"
#include "console/keyboard.h"
#include "platform/text.h"
#include "speech/engines/quira_bridge.h"
#include "speech/engines/wave_output.h"
#include "speech/engines/wave_output_internal.h"

namespace falare {
namespace {

// The sound of a failed speak, as the system's message beep.
void MessageBeep() {
  if (platform::ConsoleDevice* d = CurrentConsoleDevice()) d->Beep();
}

// The end waits in 300 ms steps while the voice speaks; the front-end has purged it by then,
// so a voice still busy after ten seconds has stopped giving notices and is left.
template <typename F>
void WaitWhileBusy(F busy) {
  for (int waited = 0; waited < 10000 && busy(); waited += 300) ConsoleDelay(300);
}

class SpeechDispatcherVoice : public EngineBackend {
 public:
  explicit SpeechDispatcherVoice(SpeechDispatcherOpener open) : open_(std::move(open)) {}

  bool Start(std::int32_t voice, std::int32_t speed, std::int32_t) override {
    session_ = open_ ? open_() : nullptr;
    if (!session_) return false;
    const std::vector<platform::SystemVoice> voices = platform::OrderPortugueseVoices(session_->Voices());
    if (voices.empty()) return false;
    const Sapi5VoiceChoice choice = ChooseSapi5Voice(voice, speed, static_cast<int>(voices.size()));
    if (!session_->SetVoice(voices[choice.index].name)) return false;
    session_->SetRate(SpeechDispatcherRate(choice.speed));  // a refused rate leaves the voice's own
    name_ = voices[choice.index].name;
    return true;
  }

  std::string VoiceName() const override { return name_; }

  void End() override {
    WaitWhileBusy([this] { return Busy(false); });
    session_.reset();
  }

  void Speak(std::string_view text) override {
    if (!session_) return;
    if (text.empty()) text = " ";
    if (!session_->Say(Cp1252ToUtf8(text))) MessageBeep();
  }

  bool Busy(bool) override {
    if (!session_ || session_->WaitIdle(20)) return false;
    PostToConsole(kEngineWakeMessage);
    return true;
  }

  void Stop() override {
    if (!session_) return;
    session_->Cancel();
    ConsoleDelay(50);
  }

 private:
  SpeechDispatcherOpener open_;
  std::unique_ptr<platform::SpeechDispatcherSession> session_;
  std::string name_;
};

// espeak-ng makes the samples of a text at many times its speaking speed; they go to wave
// output in full slots as they come, so the first slot sounds while the rest is being made.
class EspeakVoice : public EngineBackend {
 public:
  bool Start(std::int32_t voice, std::int32_t speed, std::int32_t) override {
    if (!platform::EspeakOpen()) return false;
    open_ = true;
    const std::vector<platform::SystemVoice> voices =
        platform::OrderPortugueseVoices(platform::EspeakVoices("pt"));
    if (voices.empty()) return false;
    const Sapi5VoiceChoice choice = ChooseSapi5Voice(voice, speed, static_cast<int>(voices.size()));
    if (!platform::EspeakSetVoice(voices[choice.index].name)) return false;
    name_ = voices[choice.index].name;
    platform::EspeakSetRate(EspeakWordsPerMinute(choice.speed));
    rate_ = static_cast<std::uint32_t>(platform::EspeakSampleRate());
    return rate_ > 0;
  }

  ~EspeakVoice() override {
    if (open_) platform::EspeakClose();
  }

  void End() override {
    WaitWhileBusy([this] { return Busy(false); });
    StopWave();
    platform::EspeakClose();
    open_ = false;
  }

  void Speak(std::string_view text) override {
    if (!open_) return;
    if (text.empty()) text = " ";
    // The own voice's speed-ups are not for this voice.
    const bool faster = WaveFaster, cut = WaveCutPeriods;
    WaveFaster = false;
    WaveCutPeriods = false;
    pending_.clear();
    bool stopped = false;
    const platform::SampleSink sink = [&](const std::int16_t* samples, int count) {
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(samples);
      pending_.insert(pending_.end(), bytes, bytes + static_cast<std::size_t>(count) * 2);
      if (pending_.size() >= WaveSlotBytes - 1 && !Flush()) stopped = true;
      return !stopped;
    };
    const bool ok = platform::EspeakSynthesize(Cp1252ToUtf8(text), sink);
    if (!stopped) Flush();
    pending_.clear();
    WaveFaster = faster;
    WaveCutPeriods = cut;
    if (!ok) MessageBeep();
  }

  bool Busy(bool) override {
    if (!WavePlaying()) return false;
    for (int waited = 0; waited < 20; waited += 5) {
      ConsoleDelay(5);
      if (!WavePlaying()) return false;
    }
    PostToConsole(kEngineWakeMessage);
    return true;
  }

  void Stop() override {
    StopWave();
    ConsoleDelay(50);
  }

  std::string VoiceName() const override { return name_; }

 private:
  // Queues what was made so far; false when a waiting key stopped the sound.
  bool Flush() {
    // Whole samples only; an odd byte waits for the next piece.
    const std::size_t bytes = pending_.size() & ~std::size_t{1};
    if (bytes == 0) return true;
    if (PlayPcm(pending_.data(), static_cast<std::uint32_t>(bytes), rate_, 1, 16) != 0) return false;
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(bytes));
    return !(WaveKeyStops && KeyWaiting());
  }

  bool open_ = false;
  std::string name_;
  std::uint32_t rate_ = 0;
  std::vector<std::uint8_t> pending_;
};

}  // namespace

Sapi5VoiceChoice ChooseSapi5Voice(std::int32_t voice, std::int32_t speed, int count) {
  if (voice < 1 || voice > count) return {0, 0};
  return {voice - 1, speed};
}

int SpeechDispatcherRate(std::int32_t sapiRate) { return std::clamp(sapiRate, -10, 10) * 10; }

int EspeakWordsPerMinute(std::int32_t sapiRate) {
  const double wpm = 175.0 * std::pow(3.0, std::clamp(sapiRate, -10, 10) / 10.0);
  return std::clamp(static_cast<int>(std::lround(wpm)), 80, 450);
}

std::unique_ptr<platform::SpeechDispatcherSession> OpenSystemSpeechDispatcher() {
  return platform::OpenSpeechDispatcher("falare", [] { PostToConsole(kEngineWakeMessage); });
}

std::unique_ptr<EngineBackend> MakeSapi5SpeechDispatcherBackend(SpeechDispatcherOpener open) {
  return std::make_unique<SpeechDispatcherVoice>(std::move(open));
}

std::unique_ptr<EngineBackend> MakeSapi5EspeakBackend() { return std::make_unique<EspeakVoice>(); }

}  // namespace falare
