// Quira's letter-to-sound rules: the input is the rules file; the sentences are turned into
// MBROLA lines with it.
#include "tests/fuzz/quira_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace falare;
  static const std::string path = [] {
    fuzz::LoadShippedQuiraData();
    return fuzz::ScratchPath("quira/fuzz.nrl");
  }();
  fuzz::WriteFile(path, fuzz::AsText(data, size));
  if (!LoadLetterRules(path)) return 0;
  for (std::string_view t : fuzz::kQuiraSentences) QuiraTextToMbrolaLines(t);
  return 0;
}
