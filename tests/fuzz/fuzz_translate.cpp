// The own voice's translator: the input is a run of words, translated into unit text with the
// shipped rules and exceptions.
#include "speech/engines/diphone_translator.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace falare;
  static const bool ready = [] {
    const std::string rules = fuzz::ScratchPath("regras.rgr"), exc = fuzz::ScratchPath("portug.exc");
    fuzz::WriteFile(rules, fuzz::ReadSourceFile("data/difones/regras.rgr"));
    fuzz::WriteFile(exc, fuzz::ReadSourceFile("data/difones/portug.exc"));
    if (!LoadRules(rules) || !LoadExceptions(exc)) std::abort();
    return true;
  }();
  (void)ready;
  std::string out;
  TranslateToDiphones(fuzz::AsText(data, size), out);
  return 0;
}
