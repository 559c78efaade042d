// The door to external voices: the front-end starts one engine when the configuration asks for
// one and from then on sends every text to it, polls it and silences it through these calls.
// The calls forward to the backend chosen by the kind (3 the Portuguese engine, 5 and 54 the
// two SAPI 5 voice classes, any other kind SAPI 4). Backends are offered by a maker installed
// with SetEngineBackendMaker; with none installed, or none for the kind, EngineStart answers
// false and the own voice speaks.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace falare {

class EngineBackend {
 public:
  virtual ~EngineBackend() = default;
  virtual bool Start(std::int32_t voice, std::int32_t speed, std::int32_t pitch) = 0;
  virtual void End() = 0;
  virtual void Speak(std::string_view text) = 0;
  // textOnly: only text still waiting to be spoken counts, not sound still playing.
  virtual bool Busy(bool textOnly) = 0;
  virtual void Stop() = 0;
  // The voice a successful Start chose, as the voice list names it (empty when the engine has
  // no list to choose from).
  virtual std::string VoiceName() const { return {}; }
};

// Gives the backend for a kind, or nullptr when this build has none for it.
using EngineBackendMaker = std::function<std::unique_ptr<EngineBackend>(std::int32_t kind)>;
void SetEngineBackendMaker(EngineBackendMaker maker);

// The selected kind: 4 until EngineStart stores the requested one.
extern std::int32_t EngineKind;

// Stores the kind, starts its backend and, when it started, logs its voice ("voice: kind N:
// name") and waits (50 ms steps) until the engine has no text pending. True when the engine is
// ready.
bool EngineStart(std::int32_t voice, std::int32_t speed, std::int32_t pitch, std::int32_t kind);
void EngineEnd();
// Hands the text over (logged as "engine: ..."); speech runs in the background.
void EngineSpeak(std::string_view text);
// Dispatches pending messages first, so that the engine's notices are seen.
bool EngineBusy(bool textOnly);
void EngineStop();

// Back to the start-up state: no backend, kind 4, no maker (tests).
void ResetEngineForTests();

}  // namespace falare
