// Quira's exceptions dictionary: the input is the exceptions file; its own words and the
// sentences are turned into MBROLA lines with it.
#include "tests/fuzz/quira_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace falare;
  static const std::string path = [] {
    fuzz::LoadShippedQuiraData();
    return fuzz::ScratchPath("quira/fuzz.exc");
  }();
  const std::string_view text = fuzz::AsText(data, size);
  fuzz::WriteFile(path, text);
  if (!LoadExceptionDictionary(path)) return 0;
  std::string words;
  for (const std::string& key : fuzz::LineKeys(text)) words += key + " " + key + "S ";
  QuiraTextToMbrolaLines(words);
  for (std::string_view t : fuzz::kQuiraSentences) QuiraTextToMbrolaLines(t);
  return 0;
}
