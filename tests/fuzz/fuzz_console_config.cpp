// The console's settings: the input is FALARE.INI, whose [VIDEO] and [BRAILLE] keys are read
// into the console configuration; the whole input is also taken as one colour table and as one
// number, since the file reader cuts values short.
#include "console/console_config.h"
#include "platform/paths.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace falare;
  static const std::string path = [] {
    const std::string p = fuzz::ScratchPath("FALARE.INI");
    platform::SetConfigFileOverride(p);
    return p;
  }();
  const std::string_view text = fuzz::AsText(data, size);
  fuzz::WriteFile(path, text);
  ConsoleConfig c = LoadConsoleConfig(1024, 734);
  if (c.magnifier < 1 || c.magnifier > 7) std::abort();  // the magnifier divides by it
  std::uint8_t map[16] = {};
  ParseColourTable(text, map);
  ParseConsoleNumber(text);
  return 0;
}
