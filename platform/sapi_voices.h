// The SAPI voices where the system has them: SAPI 5 voices (engine kinds 5 and 54, one voice
// class each) and SAPI 4 engine modes (every other kind but 3), reached by the platform itself.
// A platform without them answers nullptr, and the engine kinds are served by the system voices
// of speech_service.h instead.
//
// The voices wait, wake the program's message wait and beep through the host below, so that
// they keep to the program's rules: one thread, every wait dispatching the console's messages.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace falare::platform {

struct VoiceHost {
  // Waits this many milliseconds while dispatching the console's messages.
  std::function<void(int milliseconds)> delay;
  // Posts the wake message to the console window, so that a pending message wait returns.
  std::function<void()> wake;
  // True when a waiting key is to silence speech before it starts.
  std::function<bool()> keyStopsSpeech;
  // The system's message beep: the sound of a text that could not be spoken.
  std::function<void()> beep;
};

// The five operations every external voice offers the engine dispatcher. Texts are
// Windows-1252.
class SapiVoice {
 public:
  virtual ~SapiVoice() = default;
  virtual bool Start(std::int32_t voice, std::int32_t speed, std::int32_t pitch) = 0;
  virtual void End() = 0;
  virtual void Speak(std::string_view text) = 0;
  virtual bool Busy(bool textOnly) = 0;
  virtual void Stop() = 0;
};

// The system's voice for an engine kind, or nullptr when this platform serves the kind through
// other means. Making one does not start it.
std::unique_ptr<SapiVoice> MakeSapiVoice(std::int32_t kind, VoiceHost host);

}  // namespace falare::platform
