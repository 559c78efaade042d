// Quira's abbreviations: the input is the abbreviations file; its own keys (with and without
// the period) and the sentences are preprocessed and turned into MBROLA lines with it.
#include "tests/fuzz/quira_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace falare;
  static const std::string path = [] {
    fuzz::LoadShippedQuiraData();
    return fuzz::ScratchPath("quira/fuzz.abr");
  }();
  const std::string_view text = fuzz::AsText(data, size);
  fuzz::WriteFile(path, text);
  if (!LoadAbbreviations(path)) return 0;
  std::string words;
  for (const std::string& key : fuzz::LineKeys(text)) words += "o " + key + ". " + key + " e ";
  QuiraTextToMbrolaLines(words);
  for (std::string_view t : fuzz::kQuiraSentences) QuiraTextToMbrolaLines(t);
  return 0;
}
