// The external voices this build offers, by engine kind.
#pragma once
#include <cstdint>
#include <memory>

#include "speech/frontend/external_engine.h"

namespace falare {

// Kind 3: Quira. The other kinds go to the system's SAPI voices where the platform has them
// (platform/sapi_voices.h); otherwise 5: Speech Dispatcher's voices; 54: espeak-ng's voices;
// any other kind: Speech Dispatcher's output modules as engine modes.
std::unique_ptr<EngineBackend> MakeEngineBackend(std::int32_t kind);
// Installs MakeEngineBackend as the dispatcher's maker.
void InstallEngineBackends();

}  // namespace falare
