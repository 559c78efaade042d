// Readers and the timing stage on random input: they may refuse it, never crash or overrun.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fixture.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "speech/quira/prosody.h"
#include "speech/quira/timing.h"

namespace falare {
namespace {

// The length is drawn from 0 to maxLen inclusive, and each character is drawn uniformly from the
// alphabet. The alphabet must not be empty, since size() - 1 would wrap around.
std::string RandomText(std::mt19937& rng, std::size_t maxLen, std::string_view alphabet) {
  std::uniform_int_distribution<std::size_t> len(0, maxLen);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string s(len(rng), ' ');
  for (char& c : s) c = alphabet[pick(rng)];
  return s;
}

TEST(GarbageTest, RandomFilesAndPhonemeListsAreSurvived) {
  // Refused files raise message boxes, and this handler swallows them.
  platform::SetMessageBoxHandler([](std::string_view, std::string_view) {});
  test::DataDir dir;
  // The fixed seed makes every run feed the same inputs.
  std::mt19937 rng(1234);
  std::string bytes;
  for (int c = 0; c < 256; ++c) bytes.push_back(static_cast<char>(c));
  // Syntax characters and digits make random text reach deeper into the parsers than raw bytes
  // would.
  const std::string structure = "[]=|,;*!?_-.\n\r 0123456789aAeE2@>\xA8";
  const std::string_view sections[] = {"[DURAÇÃO]\n"_w, "[CHAVES]\n", "[PROSÓDIA]\n"_w};
  for (int round = 0; round < 300; ++round) {
    std::string text;
    for (std::string_view s : sections) text += std::string(s) + RandomText(rng, 200, structure);
    // Every third round replaces the sectioned text with raw bytes of all 256 values.
    if (round % 3 == 0) text = RandomText(rng, 600, bytes);
    LoadProsody(dir.Write("r.pro", text));
    LoadDiphoneList(dir.Write("r.dfn", RandomText(rng, 400, round % 2 ? bytes : structure)));
    std::vector<std::string> lines;
    for (int i = 0; i < 40; ++i) lines.push_back(RandomText(rng, 8, structure));
    BuildMbrolaLines(lines, 1.3, 0.7);
    AssignContours(TagProsodyKeys(RandomText(rng, 200, bytes)));
  }
  platform::SetMessageBoxHandler({});
  // The global prosody and diphone state left by the random files is freed so later tests do not
  // see it.
  ResetProsody();
  FreeDiphoneList();
}

}  // namespace
}  // namespace falare
