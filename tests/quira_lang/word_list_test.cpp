// Every word of Debian's Brazilian word list must come out as phonemes the voice has, and the
// pairs the voice lacks (which the engine must bridge) must stay rare.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/text.h"
#include "quira_lang_support.h"
#include "speech/quira/letter_rules.h"

namespace falare {
namespace {

using namespace quira_test;

struct PairCounts {
  long total = 0;
  long missing = 0;
  std::map<std::string, std::pair<long, std::string>> byPair;  // count and an example word
};

class WordListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadLetterRules(kDataDir + "portug.nrl"));
    ASSERT_TRUE(LoadExceptionDictionary(kDataDir + "portug.exc"));
  }
  void TearDown() override { FreeLetterRules(); }

  // Reads the word list (installed by scripts/setup), keeping every step-th word.
  static std::vector<std::string> Words(int step) {
    std::ifstream in(kWordList);
    std::vector<std::string> words;
    std::string line;
    for (int i = 0; std::getline(in, line); ++i)
      if (i % step == 0 && !line.empty()) words.push_back(Utf8ToCp1252(line));
    return words;
  }

  static std::vector<std::string> Transcribe(const std::string& word) {
    return PhonemeNames(TranscribeText({"555|" + word}));
  }
};

TEST_F(WordListTest, EveryPhonemeIsInTheVoiceInventory) {
  const auto words = Words(7);
  ASSERT_GT(words.size(), 30000u) << kWordList << " is missing or short; run scripts/setup";
  const std::set<std::string> inventory(VoicePhonemes().begin(), VoicePhonemes().end());
  int silentWords = 0;
  for (const auto& w : words) {
    auto names = Transcribe(w);
    if (names.empty()) ++silentWords;
    for (const auto& p : names)
      ASSERT_TRUE(inventory.count(p)) << "\"" << p << "\" from " << Cp1252ToUtf8(w);
  }
  EXPECT_EQ(silentWords, 0);
}

TEST_F(WordListTest, PairsTheVoiceLacksAreRare) {
  std::string error;
  const auto missing = ProbeMissingPairs(error);
  ASSERT_TRUE(error.empty()) << error;
  // The voice lacks about a third of all pairs; a sanity check of the probe.
  ASSERT_GT(missing.size(), 300u);
  ASSERT_LT(missing.size(), 700u);

  const char* full = std::getenv("QUIRA_PAIR_REPORT");
  const auto words = Words(full ? 1 : 7);
  ASSERT_GT(words.size(), 30000u) << kWordList << " is missing or short; run scripts/setup";
  // Words alone, then runs of eight words as one text (pairs across word boundaries, with
  // the liaison of r2 and s2).
  for (std::size_t run : {1u, 8u}) {
    PairCounts counts;
    for (std::size_t first = 0; first < words.size(); first += run) {
      std::vector<std::string> lines;
      std::string text;
      for (std::size_t k = first; k < words.size() && k < first + run; ++k) {
        lines.push_back("555|" + words[k]);
        text += Cp1252ToUtf8(words[k]) + " ";
      }
      auto names = PhonemeNames(TranscribeText(lines));
      names.insert(names.begin(), "_");
      names.push_back("_");
      for (std::size_t i = 1; i < names.size(); ++i) {
        std::string pair = names[i - 1] + "-" + names[i];
        ++counts.total;
        if (missing.count(pair)) {
          ++counts.missing;
          auto& entry = counts.byPair[pair];
          if (entry.first++ == 0) entry.second = text;
        }
      }
    }
    const double share = 100.0 * static_cast<double>(counts.missing) / counts.total;
    std::cout << (run == 1 ? "words alone" : "runs of words") << ": phoneme pairs "
              << counts.total << ", lacking in the voice " << counts.missing << " (" << share
              << " %)\n";
    if (full) {
      std::multimap<long, std::string> sorted;
      for (const auto& [pair, entry] : counts.byPair)
        sorted.emplace(entry.first, pair + " e.g. " + entry.second);
      for (auto it = sorted.rbegin(); it != sorted.rend(); ++it)
        std::cout << "  " << it->first << " " << it->second << "\n";
    }
    // Each lacking pair is an audible bridge; a few in a hundred thousand is the mark.
    EXPECT_LT(share, 0.05) << (run == 1 ? "words alone" : "runs of words");
  }
}

}  // namespace
}  // namespace falare
