// Quira's text preprocessing: the input is a text to speak, rewritten with the shipped
// abbreviations into words and kept punctuation.
#include "tests/fuzz/quira_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace falare;
  static const bool ready = (fuzz::LoadShippedQuiraData(), true);
  (void)ready;
  PreprocessText(fuzz::AsText(data, size));
  return 0;
}
