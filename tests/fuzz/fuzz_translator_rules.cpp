// The translator's letter rules: the input is the rules file; sentences with every kind of
// letter are translated with it.
#include "platform/text.h"
#include "speech/engines/diphone_translator.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace falare;
  // Only the shipped exceptions are loaded, once per process; a failure there aborts, since every
  // run needs them, and the lambda keeps the path the rules file is rewritten at each run.
  static const std::string path = [] {
    const std::string exc = fuzz::ScratchPath("portug.exc");
    fuzz::WriteFile(exc, fuzz::ReadSourceFile("data/difones/portug.exc"));
    if (!LoadExceptions(exc)) std::abort();
    return fuzz::ScratchPath("regras.rgr");
  }();
  fuzz::WriteFile(path, fuzz::AsText(data, size));
  // An input the rules loader rejects ends the run without translating anything.
  if (!LoadRules(path)) return 0;
  // The last text is eight bytes: seven written ones plus the literal's terminating NUL.
  static const std::string_view kTexts[] = {
      "O rato roeu a roupa do rei de Roma."_w,
      "Ação, pães, mãe, avô, você, água, órgão, lâmpada, pôr, além, índio, útil, çà"_w,
      "xyz w y www kw ay Bryan Wagner"_w,
      "a e i o u b c d f g h j k l m n p q r s t v x z"_w,
      "cinquenta frequente tranquilo sequência anhanguera nhoque"_w,
      std::string_view("\x01\x7f\x80\xff  \t", 8)};
  std::string out;
  for (std::string_view t : kTexts) TranslateToDiphones(t, out);
  // The rules are freed each run, while the exceptions stay loaded for the whole process.
  FreeRules();
  return 0;
}
