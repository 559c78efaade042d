// The external voices this build offers, by engine kind.
#pragma once
#include <cstdint>
#include <memory>

#include "speech/frontend/external_engine.h"

namespace falare {

// Kind 3: Quira. Other kinds have no backend yet: EngineStart then answers false and the own
// voice speaks.
std::unique_ptr<EngineBackend> MakeEngineBackend(std::int32_t kind);
// Installs MakeEngineBackend as the dispatcher's maker.
void InstallEngineBackends();

}  // namespace falare
