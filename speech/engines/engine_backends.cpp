/*
 * Chooses a speech backend for an engine kind. Kinds other than 3 first try a platform SAPI voice,
 * wrapped so that each backend call is forwarded to it. If the platform offers none, a
 * kind-specific backend is made instead. EngineVoiceHost gives the platform voice its console
 * hooks: delays, wake messages, key checks and beeps.
 */
#include "speech/engines/engine_backends.h"

#include "console/console.h"
#include "console/keyboard.h"
#include "platform/sapi_voices.h"
#include "speech/engines/quira_bridge.h"
#include "speech/engines/sapi4_backend.h"
#include "speech/engines/sapi5_backend.h"
#include "speech/engines/wave_output.h"

namespace falare {
namespace {

// A SAPI voice of the platform, as a dispatcher backend.
class SapiVoiceBackend : public EngineBackend {
 public:
  explicit SapiVoiceBackend(std::unique_ptr<platform::SapiVoice> voice) : voice_(std::move(voice)) {}
  bool Start(std::int32_t voice, std::int32_t speed, std::int32_t pitch) override {
    return voice_->Start(voice, speed, pitch);
  }
  void End() override { voice_->End(); }
  void Speak(std::string_view text) override { voice_->Speak(text); }
  bool Busy(bool textOnly) override { return voice_->Busy(textOnly); }
  void Stop() override { voice_->Stop(); }

 private:
  std::unique_ptr<platform::SapiVoice> voice_;
};

platform::VoiceHost EngineVoiceHost() {
  platform::VoiceHost host;
  host.delay = [](int ms) { ConsoleDelay(static_cast<std::uint16_t>(ms)); };
  host.wake = [] { PostToConsole(kEngineWakeMessage); };
  // A waiting key stops speech only while WaveKeyStops is set.
  host.keyStopsSpeech = [] { return WaveKeyStops && KeyWaiting(); };
  host.beep = [] {
    if (platform::ConsoleDevice* d = CurrentConsoleDevice()) d->Beep();
  };
  return host;
}

}  // namespace

std::unique_ptr<EngineBackend> MakeEngineBackend(std::int32_t kind) {
  // Kind 3 never goes to SAPI; for other kinds a null SAPI voice falls through to the switch.
  if (kind != 3) {
    if (auto voice = platform::MakeSapiVoice(kind, EngineVoiceHost()))
      return std::make_unique<SapiVoiceBackend>(std::move(voice));
  }
  switch (kind) {
    case 3: return MakeQuiraBridge();
    case 5: return MakeSapi5SpeechDispatcherBackend();
    case 54: return MakeSapi5EspeakBackend();
    default: return MakeSapi4Backend();
  }
}

void InstallEngineBackends() { SetEngineBackendMaker(MakeEngineBackend); }

}  // namespace falare
