#include "speech/engines/engine_backends.h"

#include "speech/engines/quira_bridge.h"

namespace falare {

std::unique_ptr<EngineBackend> MakeEngineBackend(std::int32_t kind) {
  if (kind == 3) return MakeQuiraBridge();
  return nullptr;
}

void InstallEngineBackends() { SetEngineBackendMaker(MakeEngineBackend); }

}  // namespace falare
