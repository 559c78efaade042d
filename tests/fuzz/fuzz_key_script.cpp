// Headless key scripts: the input is the script, parsed into key steps.
#include "platform/headless/key_script.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace falare::platform;
  KeyScriptResult r = ParseKeyScript(falare::fuzz::AsText(data, size));
  for (const KeyStep& step : r.steps)
    if (step.waitMs < 0) std::abort();  // a wait cannot run backwards
  return 0;
}
