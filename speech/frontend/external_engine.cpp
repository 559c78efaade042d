/*
 * Holds the single engine backend, built by the registered maker for an engine kind. EngineStart
 * ends any previous backend before making and starting the new one, logs its voice name, then
 * waits in 50 ms steps until no text is pending. With no maker set, starting fails and every other
 * call does nothing.
 */
#include "speech/frontend/external_engine.h"

#include "console/keyboard.h"
#include "platform/text.h"
#include "speech/frontend/speech_log.h"

namespace falare {

std::int32_t EngineKind = 4;

namespace {
EngineBackendMaker Maker;
std::unique_ptr<EngineBackend> Backend;
}  // namespace

void SetEngineBackendMaker(EngineBackendMaker maker) { Maker = std::move(maker); }

bool EngineStart(std::int32_t voice, std::int32_t speed, std::int32_t pitch, std::int32_t kind) {
  EngineKind = kind;
  if (Backend) Backend->End();
  Backend = Maker ? Maker(kind) : nullptr;
  if (!Backend) return false;
  if (!Backend->Start(voice, speed, pitch)) {
    Backend.reset();
    return false;
  }
  LogSpeech("voice", "kind " + std::to_string(kind) + ": " + Utf8ToCp1252(Backend->VoiceName()));
  while (EngineBusy(true)) ConsoleDelay(50);
  return true;
}

void EngineEnd() {
  if (!Backend) return;
  Backend->End();
  Backend.reset();
}

void EngineSpeak(std::string_view text) {
  if (!Backend) return;
  LogSpeech("engine", text);
  Backend->Speak(text);
}

bool EngineBusy(bool textOnly) {
  // Pending console messages are handled first, before the backend is asked.
  PumpMessages();
  return Backend && Backend->Busy(textOnly);
}

void EngineStop() {
  if (Backend) Backend->Stop();
}

void ResetEngineForTests() {
  Backend.reset();
  Maker = nullptr;
  EngineKind = 4;
}

}  // namespace falare
