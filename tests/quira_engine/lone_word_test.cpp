// SPDX-License-Identifier: GPL-3.0-or-later
// A word said alone (a letter's name, a key's name, as a screen reader reads text letter by
// letter) lasts long enough to be caught, as other voices say it (150 to 250 ms), while words
// in a phrase keep their lengths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shipped_voice.h"
#include "speech/quira/quira.h"

namespace falare {
namespace {

class LoneWordTest : public test::ShippedVoiceTest {
 protected:
  // Milliseconds of sound: the phonemes without the silences.
  static long SoundMs(const std::vector<std::string>& lines) {
    std::vector<std::string> sounding;
    for (const std::string& l : lines)
      if (!(l.size() > 1 && l[0] == '_' && l[1] == ' ')) sounding.push_back(l);
    return DurationMs(sounding);
  }
};

TEST_F(LoneWordTest, ALoneShortWordLastsAsOtherVoicesSayIt) {
  ASSERT_TRUE(LoadData());
  struct Case {
    const char* text;
    long atLeast, atMost;
  };
  const Case cases[] = {
      {"a", 190, 250},   {"A", 190, 250},   {"e", 190, 250}, {"o", 190, 250},
      {"i", 190, 250},   {"u", 190, 250},   {"b", 190, 250}, {"c", 190, 250},
      {"bê", 190, 250},  {"1", 190, 250},   {"sim", 190, 250}, {"a.", 190, 250},
      {"não", 190, 300}, {"Tab", 250, 350}, {"vírgula", 400, 500},
  };
  for (const Case& c : cases) {
    const long ms = SoundMs(Lines(c.text));
    EXPECT_GE(ms, c.atLeast) << c.text;
    EXPECT_LE(ms, c.atMost) << c.text;
  }
}

TEST_F(LoneWordTest, ALoneWordIsStressedAndDrawnOutOnItsStressedVowel) {
  ASSERT_TRUE(LoadData());
  // "a" alone is the letter, stressed (a pitch point at 80 % of its vowel), not the article.
  const std::vector<std::string> alone = Lines("a");
  std::vector<std::string> phonemes;
  for (const std::string& l : alone)
    if (!l.empty() && l[0] != ';' && l[0] != '_') phonemes.push_back(l);
  ASSERT_EQ(phonemes.size(), 1u);
  EXPECT_EQ(phonemes[0].rfind("a ", 0), 0u) << phonemes[0];
  EXPECT_NE(phonemes[0].find(" 80 "), std::string::npos) << phonemes[0];
  // "bê": the consonant keeps its length, the vowel takes the time.
  const std::vector<std::string> be = Lines("bê");
  bool consonantKept = false;
  for (const std::string& l : be) consonantKept = consonantKept || l.rfind("b 60 ", 0) == 0;
  EXPECT_TRUE(consonantKept) << ::testing::PrintToString(be);
}

TEST_F(LoneWordTest, WordsInAPhraseAndAtOtherSpeedsKeepTheirMeasure) {
  ASSERT_TRUE(LoadData());
  // In a phrase, "a" is the unstressed article and keeps its 70 ms.
  bool article = false;
  for (const std::string& l : Lines("a casa")) article = article || l.rfind("a 70 ", 0) == 0;
  EXPECT_TRUE(article) << ::testing::PrintToString(Lines("a casa"));
  // Faster speech shortens a lone word too, never below 150 ms.
  struct Case {
    double factor;
    long ms;
  };
  for (const Case& c : {Case{1.0, 200}, Case{0.8, 160}, Case{0.6, 150}, Case{0.4, 150}, Case{1.2, 240}}) {
    QuiraSetFactors(1.0, c.factor);
    EXPECT_EQ(SoundMs(Lines("a")), c.ms) << c.factor;
  }
}

}  // namespace
}  // namespace falare
