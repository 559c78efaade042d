// Quira's transcription: the input is a text to speak, taken through preprocessing, prosody
// keys and contours to the phoneme list and the MBROLA lines; the input's own lines are also
// handed to the transcription as contour lines.
#include <vector>

#include "tests/fuzz/quira_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace falare;
  static const bool ready = (fuzz::LoadShippedQuiraData(), true);
  (void)ready;
  const std::string_view text = fuzz::AsText(data, size);
  QuiraTextToMbrolaLines(text);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size() && lines.size() < 64) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  BuildMbrolaLines(TranscribeText(lines), 1.0, 1.0);
  return 0;
}
