// Scores the shipped rules and exceptions against rio_lexicon.tsv, a hand-written list of
// common words with their Rio de Janeiro pronunciation in the voice's phoneme names: the share
// of words transcribed exactly and the phoneme error rate (edits per reference phoneme) must
// stay above and below their floors. QUIRA_LEXICON_REPORT=1 lists every word that differs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text.h"
#include "quira_lang_support.h"
#include "speech/quira/letter_rules.h"

namespace falare {
namespace {

using namespace quira_test;

// Just under what the shipped rules reach; a change that loses words fails here.
constexpr double kAccuracyFloor = 0.99;
constexpr double kPerCeiling = 0.002;

struct LexiconEntry {
  std::string word;  // UTF-8
  std::vector<std::string> phonemes;
  int line = 0;
};

std::vector<std::string> SplitBlanks(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string p; in >> p;) out.push_back(p);
  return out;
}

// Lines "word<TAB>p h o n e m e s"; "#" starts a comment line.
std::vector<LexiconEntry> ReadLexicon(const std::string& path, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot open " + path;
    return {};
  }
  std::vector<LexiconEntry> entries;
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    if (line.empty() || line[0] == '#') continue;
    std::size_t tab = line.find('\t');
    if (tab == std::string::npos) {
      error = path + ":" + std::to_string(n) + ": no tab";
      return {};
    }
    entries.push_back({line.substr(0, tab), SplitBlanks(line.substr(tab + 1)), n});
  }
  return entries;
}

std::size_t EditDistance(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diag = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diag = up;
    }
  }
  return row[b.size()];
}

std::string Joined(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& p : v) s += (s.empty() ? "" : " ") + p;
  return s;
}

class LexiconScoreTest : public ::testing::Test {
 protected:
  // QUIRA_LEXICON_DATA=DIR scores the rules and exceptions of another directory (an older
  // version, to compare); QUIRA_LEXICON=FILE scores another list (it need not keep the floor).
  void SetUp() override {
    const char* dir = std::getenv("QUIRA_LEXICON_DATA");
    const std::string data = dir ? std::string(dir) + "/" : kDataDir;
    ASSERT_TRUE(LoadLetterRules(data + "portug.nrl"));
    ASSERT_TRUE(LoadExceptionDictionary(data + "portug.exc"));
  }
  void TearDown() override { FreeLetterRules(); }
};

TEST(EditDistanceTest, CountsSubstitutionsInsertionsAndDeletions) {
  using V = std::vector<std::string>;
  EXPECT_EQ(EditDistance(V{"k", "a", "z", "a"}, V{"k", "a", "z", "a"}), 0u);
  EXPECT_EQ(EditDistance(V{"k", "oo", "p", "a"}, V{"k", "o", "p", "a"}), 1u);
  EXPECT_EQ(EditDistance(V{"t", "r", "e", "y", "s2"}, V{"t", "r", "e", "s2"}), 1u);
  EXPECT_EQ(EditDistance(V{"a"}, V{"b", "a", "c"}), 2u);
  EXPECT_EQ(EditDistance(V{}, V{"a", "b"}), 2u);
}

TEST_F(LexiconScoreTest, RioLexiconKeepsItsFloor) {
  std::string error;
  const char* other = std::getenv("QUIRA_LEXICON");
  const auto entries =
      ReadLexicon(other ? other : FALARE_SOURCE_DIR "/tests/quira_lang/rio_lexicon.tsv", error);
  ASSERT_TRUE(error.empty()) << error;
  if (other == nullptr) ASSERT_GE(entries.size(), 1500u);

  const std::set<std::string> inventory(VoicePhonemes().begin(), VoicePhonemes().end());
  std::set<std::string> seen;
  const bool report = std::getenv("QUIRA_LEXICON_REPORT") != nullptr;
  std::size_t right = 0, edits = 0, reference = 0;
  for (const auto& e : entries) {
    // The lexicon itself must be sound: known phonemes, each word once.
    ASSERT_FALSE(e.phonemes.empty()) << "line " << e.line;
    for (const auto& p : e.phonemes)
      ASSERT_TRUE(inventory.count(p)) << "line " << e.line << ": unknown phoneme " << p;
    ASSERT_TRUE(seen.insert(e.word).second) << "line " << e.line << ": " << e.word << " twice";

    const auto got = PhonemeNames(TranscribeText({"555|" + Utf8ToCp1252(e.word)}));
    const std::size_t d = EditDistance(got, e.phonemes);
    edits += d;
    reference += e.phonemes.size();
    if (d == 0)
      ++right;
    else if (report)
      std::cout << e.word << "\t" << Joined(got) << "\t| " << Joined(e.phonemes) << "\n";
  }
  const double accuracy = static_cast<double>(right) / entries.size();
  const double per = static_cast<double>(edits) / reference;
  std::cout << "words " << entries.size() << ", word accuracy " << accuracy
            << ", phoneme error rate " << per << "\n";
  if (other != nullptr || std::getenv("QUIRA_LEXICON_DATA") != nullptr) return;
  EXPECT_GE(accuracy, kAccuracyFloor);
  EXPECT_LE(per, kPerCeiling);
}

}  // namespace
}  // namespace falare
