#include "speech/engines/engine_backends.h"

#include "speech/engines/quira_bridge.h"
#include "speech/engines/sapi4_backend.h"
#include "speech/engines/sapi5_backend.h"

namespace falare {

std::unique_ptr<EngineBackend> MakeEngineBackend(std::int32_t kind) {
  switch (kind) {
    case 3: return MakeQuiraBridge();
    case 5: return MakeSapi5SpeechDispatcherBackend();
    case 54: return MakeSapi5EspeakBackend();
    default: return MakeSapi4Backend();
  }
}

void InstallEngineBackends() { SetEngineBackendMaker(MakeEngineBackend); }

}  // namespace falare
