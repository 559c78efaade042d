// Rule engine, exceptions dictionary, pause marks and liaison, on small fixture files.
#include "speech/quira/letter_rules.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/text.h"
#include "quira_lang_support.h"
#include "tests/support/temp_dir.h"

namespace falare {
namespace {

using namespace quira_test;
using Lines = std::vector<std::string>;

// Every test starts from the small fixture rules and exceptions. The loaded tables sit behind free
// functions, not in the fixture, so SetUp must load them and TearDown must reset them before the
// next test.
class LetterRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadLetterRules(kFixtureDir + "small.nrl"));
    ASSERT_TRUE(LoadExceptionDictionary(kFixtureDir + "small.exc"));
  }
  void TearDown() override {
    FreeLetterRules();
    // The exception table is restored to the small.exc contents rather than emptied.
    LoadExceptionDictionary(kFixtureDir + "small.exc");
  }
  // Collects the lines TranscribeWord appends for w. In these tests stress is the 1-based position
  // of the stressed letter ("ANA", 3 marks the last a), 0 means none, and every list ends with an
  // empty line.
  static Lines Word(const std::string& w, int stress) {
    Lines list;
    TranscribeWord(w, stress, list);
    return list;
  }
};

TEST_F(LetterRulesTest, ContextsOutputsAndStressMark) {
  EXPECT_EQ(Word("AO", 0), (Lines{"a1", "o", ""}));             // %(A)# before a vowel
  EXPECT_EQ(Word("ANA", 3), (Lines{"a", "n", ">a", ""}));        // not before a vowel
  EXPECT_EQ(Word("CA", 2), (Lines{"k", "s", ">a", ""}));         // "k&s" is two lines
  EXPECT_EQ(Word("BA", 0), (Lines{"b", "", "a", ""}));           // "b&" leaves an empty line
  EXPECT_EQ(Word("AXA", 0), (Lines{"a", "a", ""}));              // empty output: silent
  EXPECT_EQ(Word("AHA", 0), (Lines{"a", "a", ""}));              // no rule: silent
  EXPECT_EQ(Word(std::string("A\x01O"), 0), (Lines{"a", "o", ""}));  // control character
  // The stressed U is covered by the rule of QU: the mark goes to the next rule's phoneme.
  EXPECT_EQ(Word("QUA", 2), (Lines{"k", ">a", ""}));
}

TEST_F(LetterRulesTest, CaretRulesApplyOnlyAtTheStressedLetter) {
  EXPECT_EQ(Word("IDI", 3), (Lines{"i", "d", ">i1", ""}));
  EXPECT_EQ(Word("IDI", 1), (Lines{">i1", "d", "i", ""}));
  EXPECT_EQ(Word("IDI", 0), (Lines{"i", "d", "i", ""}));  // no stress: never
}

// After the $ context the word may end or take exactly one S or M: YAS and YAM keep y1, while YAN
// and YAMS fall back to plain y.
TEST_F(LetterRulesTest, DollarTakesAnOptionalSOrM) {
  EXPECT_EQ(Word("YA", 0), (Lines{"y1", "a", ""}));
  EXPECT_EQ(Word("YAS", 0), (Lines{"y1", "a", "s2", ""}));
  EXPECT_EQ(Word("YAM", 0), (Lines{"y1", "a", "m", ""}));
  EXPECT_EQ(Word("YAN", 0), (Lines{"y", "a", "n", ""}));    // another letter: no
  EXPECT_EQ(Word("YAMS", 0), (Lines{"y", "a", "m", "s2", ""}));  // one letter only
}

// CASAS and FALAM come out as the replacements of CASA and FALA with their final S or M kept. A
// text with a blank, a word with no entry and the empty word come back unchanged.
TEST_F(LetterRulesTest, ExceptionsStripFinalSAndM) {
  struct Case {
    std::string word, result;
  } cases[] = {{"CASA", "KAZA"},       {"CASAS", "KAZAS"}, {"FALAM", "FALLAM"},
               {"FALA", "FALLA"},      {"SALA", "SALA"},   {"SEM IGUAL", "SEM IGUAL"},
               {"SSS", "SSS"}, {"", ""}};
  for (auto& c : cases) {
    std::string w = c.word;
    ApplyExceptionDictionary(w);
    EXPECT_EQ(w, c.result) << c.word;
  }
  EXPECT_EQ(ExceptionCount(), 3);
}

TEST_F(LetterRulesTest, UnstressedWords) {
  for (const char* w : {"DA", "A", "POR", "DAS", "DOS", "COM", "SIM"})
    EXPECT_TRUE(IsUnstressedWord(w)) << w;
  EXPECT_TRUE(IsUnstressedWord("NÃO"_w));
  EXPECT_FALSE(IsUnstressedWord("CASA"));
  // Through TranscribeText neither a two-letter word nor NÃO carries a mark.
  for (const auto& line : TranscribeText({"555|da", Utf8ToCp1252("555|não")}))
    EXPECT_EQ(line.find('>'), std::string::npos) << line;
}

// Each input is echoed as a header line with ";" in front. The word gives its phonemes and then an
// empty line, and a lone punctuation mark gives "_" plus the mark. After the empty text's "__",
// the list ends with an empty line and another "__".
TEST_F(LetterRulesTest, TextHeadersPausesAndBoundaries) {
  Lines list = TranscribeText({"425|sala", "555|,", "555|.", "555|"});
  EXPECT_EQ(list, (Lines{";425|sala", "s", ">a", "l", "a", "", ";555|,", "_,", ";555|.",
                         "_.", ";555|", "__", "", "__"}));
  // Each of the eight marks gives exactly one line, "_" followed by the mark; a blank gives none.
  for (char c : std::string("!(),.:;?")) {
    Lines marks;
    AddPauseMark(c, marks);
    EXPECT_EQ(marks, (Lines{std::string("_") + c}));
  }
  Lines none;
  AddPauseMark(' ', none);
  EXPECT_TRUE(none.empty());
}

// Index 3 is the last phoneme of "mar" or "mas", after the header, m and a. r2 turns into r, and
// s2 into z, only when the next word starts with a vowel, stressed or not, with no pause between.
TEST_F(LetterRulesTest, LiaisonLinksR2AndS2BeforeAVowel) {
  struct Case {
    Lines words;
    std::string lastOfFirst;
  } cases[] = {
      {{"555|mar", "555|azul"}, "r"},   // before an unstressed vowel
      {{"555|mas", "555|azul"}, "z"},
      {{"555|mar", "555|dia"}, "r2"},   // before a consonant
      {{"555|mar", "555|ama"}, "r"},    // before a stressed vowel too
      {{"555|mar", "555|,", "555|azul"}, "r2"},  // across a pause
      {{"555|mar"}, "r2"},
  };
  for (auto& c : cases) {
    Lines list = TranscribeText(c.words);
    ASSERT_GE(list.size(), 4u);
    // 1 % size names the second word, or the only word when the case has just one, so the message
    // never reads past the end.
    EXPECT_EQ(list[3], c.lastOfFirst) << c.words[1 % c.words.size()];
  }
}

// Rules are refused when the file is absent, a directory, binary, empty or comments only, and no
// rule stays loaded. The exception loader also refuses the first three but accepts an empty file
// with zero entries.
TEST(LetterRulesLoadTest, BrokenFilesAreRefused) {
  namespace fs = std::filesystem;
  test::TempDir tmp("quira_nrl");
  fs::path dir = tmp.path();
  std::ofstream(dir / "empty.nrl") << "";
  std::ofstream(dir / "comments.nrl") << "; only a comment\n;(A)=a\n";
  EXPECT_FALSE(LoadLetterRules((dir / "absent.nrl").string()));
  EXPECT_FALSE(LoadLetterRules(dir.string()));
  EXPECT_FALSE(LoadLetterRules(kFixtureDir + "binary.bin"));
  EXPECT_FALSE(LoadLetterRules((dir / "empty.nrl").string()));
  EXPECT_FALSE(LoadLetterRules((dir / "comments.nrl").string()));
  EXPECT_EQ(LetterRuleCount(), 0);
  EXPECT_FALSE(LoadExceptionDictionary((dir / "absent.exc").string()));
  EXPECT_FALSE(LoadExceptionDictionary(dir.string()));
  EXPECT_FALSE(LoadExceptionDictionary(kFixtureDir + "binary.bin"));
  EXPECT_TRUE(LoadExceptionDictionary((dir / "empty.nrl").string()));
  EXPECT_EQ(ExceptionCount(), 0);
}

TEST(LetterRulesLoadTest, MalformedLinesNeverBreakTranscription) {
  namespace fs = std::filesystem;
  test::TempDir tmp("quira_bad");
  fs::path dir = tmp.path();
  {
    std::ofstream out(dir / "odd.nrl");
    // The lines include ones with no "=", no target, unbalanced parentheses, an empty output, a
    // 300-character context and a 50-backslash context; the loader must still accept the file.
    out << "(ABCDEFGHIJ)=" << std::string(40, 'z') << "\n(\n)\n=\n()=x\n(((((\nabc(\n(A\n(B)\n(C)=\n"
        << "(FGHIJKLMN)KLMNOPQRS=" << std::string(40, 'y') << "\n%%%%%%%%(D)" << std::string(300, '#') << "=d\n(E)" << std::string(50, '\\')
        << "=e&&&&&&&&&&&&&&&&&&\n\n\n";
    std::ofstream exc(dir / "odd.exc");
    exc << "=\n==\n|=|\n" << std::string(400, 'W') << "=LONG\nA=" << std::string(400, 'B') << "\n";
  }
  ASSERT_TRUE(LoadLetterRules((dir / "odd.nrl").string()));
  ASSERT_TRUE(LoadExceptionDictionary((dir / "odd.exc").string()));
  Lines list = TranscribeText({"555|ABCDEFGHIJKLMNOPQRSTUVWXYZ", "555|a", "555|" + std::string(500, 'W'),
                               "5", "", "555|\x01\x02"});
  EXPECT_GE(list.size(), 10u);
  // "(ABCDEFGHIJ)" keeps five target characters; its output at most 20, of which 11 apply.
  Lines w;
  TranscribeWord("ABCDE", 0, w);
  ASSERT_FALSE(w.empty());
  EXPECT_EQ(w[0], std::string(11, 'z'));
  // This is not a fixture test, so it frees the odd rules itself.
  FreeLetterRules();
}

// The file holds 15100 entries, W0 to W15099, and only the first 15000 are kept. W14999 is
// therefore the last one replaced and W15000 the first left alone.
TEST(LetterRulesLoadTest, KeepsAtMost15000Exceptions) {
  namespace fs = std::filesystem;
  test::TempDir tmp("quira_many");
  fs::path file = tmp / "many.exc";
  {
    std::ofstream out(file);
    for (int i = 0; i < 15100; ++i) out << "W" << i << "=A" << i << "\n";
  }
  ASSERT_TRUE(LoadExceptionDictionary(file.string()));
  EXPECT_EQ(ExceptionCount(), 15000);
  std::string w = "W14999";
  ApplyExceptionDictionary(w);
  EXPECT_EQ(w, "A14999");
  w = "W15000";
  ApplyExceptionDictionary(w);
  EXPECT_EQ(w, "W15000");
}

}  // namespace
}  // namespace falare
