// The translator's exceptions dictionary: the input is the exceptions file; its own words and a
// sentence are translated with it and the shipped rules.
#include "platform/text.h"
#include "speech/engines/diphone_translator.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace falare;
  static const std::string path = [] {
    const std::string rules = fuzz::ScratchPath("regras.rgr");
    fuzz::WriteFile(rules, fuzz::ReadSourceFile("data/difones/regras.rgr"));
    if (!LoadRules(rules)) std::abort();
    return fuzz::ScratchPath("portug.exc");
  }();
  const std::string_view text = fuzz::AsText(data, size);
  fuzz::WriteFile(path, text);
  if (!LoadExceptions(path)) return 0;
  std::string words = Utf8ToCp1252("cinquenta frequente sequência ação ");
  for (const std::string& key : fuzz::LineKeys(text)) words += key + " ";
  std::string out;
  TranslateToDiphones(words, out);
  return 0;
}
