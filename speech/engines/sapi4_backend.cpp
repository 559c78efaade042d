/*
 * Drives Speech Dispatcher through a session made by the given opener, treating its output modules
 * as engine modes. Start picks the mode and sets language, rate and pitch. Speak sends prepared
 * text converted from CP1252 to UTF-8. Busy and Stop read and cancel the session's pending texts
 * and running audio, and with no session every call does nothing or reports idle.
 */
#include "speech/engines/sapi4_backend.h"

#include <algorithm>
#include <vector>

#include "console/keyboard.h"
#include "platform/text.h"
#include "speech/engines/wave_output.h"

namespace falare {
namespace {

constexpr std::size_t kTextBufferBytes = 64000;

// Bytes are compared as unsigned, so bytes above 127 count as text and only bytes at or below
// space are trimmed.
bool BlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

class Sapi4Engine : public EngineBackend {
 public:
  explicit Sapi4Engine(SpeechDispatcherOpener open) : open_(std::move(open)) {}

  bool Start(std::int32_t voice, std::int32_t speed, std::int32_t pitch) override {
    session_ = open_ ? open_() : nullptr;
    if (!session_) return false;
    const std::vector<std::string> modes = session_->OutputModules();
    const std::optional<int> mode = ChooseSapi4Mode(voice, static_cast<int>(modes.size()));
    // With three modules and voice 5 the index is 2, the last one; a refused module drops the
    // session so later calls do nothing.
    if (!mode || !session_->SetOutputModule(modes[*mode])) {
      session_.reset();
      return false;
    }
    module_ = modes[*mode];
    // The mode speaks the program's language when it can.
    session_->SetLanguage("pt-BR");
    if (speed != 0) session_->SetRate(Sapi4SpeedToRate(speed));
    if (pitch != 0) session_->SetPitch(Sapi4PitchToPitch(pitch));
    return true;
  }

  void End() override { session_.reset(); }

  void Speak(std::string_view text) override {
    const std::optional<std::string> prepared = PrepareSapi4Text(text);
    if (!prepared || !session_) return;
    // A key already waiting drops the text unspoken; with texts still queued a 20 ms pause comes
    // first, and a refused Say stops what is sounding.
    if (WaveKeyStops && KeyWaiting()) return;
    if (session_->PendingTexts() > 0) ConsoleDelay(20);
    if (!session_->Say(Cp1252ToUtf8(*prepared))) Stop();
  }

  bool Busy(bool textOnly) override {
    if (!session_) return false;
    if (session_->PendingTexts() > 0) return true;
    return !textOnly && session_->AudioRunning();
  }

  void Stop() override {
    // Text the daemon has accepted but not yet begun to sound is reset as well: it would
    // otherwise start after the key that stopped it.
    if (session_ && (session_->AudioRunning() || session_->PendingTexts() > 0)) {
      ConsoleDelay(50);
      session_->Cancel();
      ConsoleDelay(150);
    }
  }

  std::string VoiceName() const override { return module_; }

 private:
  SpeechDispatcherOpener open_;
  std::unique_ptr<platform::SpeechDispatcherSession> session_;
  std::string module_;
};

}  // namespace

std::optional<int> ChooseSapi4Mode(std::int32_t voice, int count) {
  if (voice == 0) voice = 1;
  if (voice < 1 || count < 1) return std::nullopt;
  return std::min(voice, count) - 1;
}

std::optional<std::string> PrepareSapi4Text(std::string_view text) {
  while (!text.empty() && BlankOrControl(text.front())) text.remove_prefix(1);
  while (!text.empty() && BlankOrControl(text.back())) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  std::string result(text.substr(0, kTextBufferBytes - 1));
  // A lone digit gains a period, so "7" goes out as "7.".
  if (result.size() == 1 && result[0] >= '0' && result[0] <= '9') result += '.';
  return result;
}

int Sapi4SpeedToRate(std::int32_t wordsPerMinute) {
  // Speech Dispatcher's modules run from about 80 to 450 words per minute around 170.
  const long long wpm = wordsPerMinute;
  // Below 170 the scale is 90 wpm wide, above it 280: 80 gives -100, 450 gives 100, and 200 gives
  // 3000 / 280, truncated to 10.
  const long long rate = wpm <= 170 ? (wpm - 170) * 100 / 90 : (wpm - 170) * 100 / 280;
  return static_cast<int>(std::clamp<long long>(rate, -100, 100));
}

int Sapi4PitchToPitch(std::int32_t hertz) {
  // 150 Hz gives 50; 300 Hz is clamped to 100.
  const long long rate = (static_cast<long long>(hertz) - 100);
  return static_cast<int>(std::clamp<long long>(rate, -100, 100));
}

std::unique_ptr<EngineBackend> MakeSapi4Backend(SpeechDispatcherOpener open) {
  return std::make_unique<Sapi4Engine>(std::move(open));
}

}  // namespace falare
