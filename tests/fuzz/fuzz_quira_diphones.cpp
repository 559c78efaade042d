// Quira's diphone list: the input is the list; the sentences are turned into MBROLA lines,
// with the bridges the missing pairs call for.
#include "tests/fuzz/quira_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace falare;
  static const std::string path = [] {
    fuzz::LoadShippedQuiraData();
    return fuzz::ScratchPath("quira/fuzz.dfn");
  }();
  fuzz::WriteFile(path, fuzz::AsText(data, size));
  if (!LoadDiphoneList(path)) return 0;
  for (std::string_view t : fuzz::kQuiraSentences) QuiraTextToMbrolaLines(t);
  return 0;
}
