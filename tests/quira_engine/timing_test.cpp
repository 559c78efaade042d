#include "speech/quira/timing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.h"
#include "speech/quira/prosody.h"

namespace falare {
namespace {

using Lines = std::vector<std::string>;

class TimingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProsody();
    DurationTable = {{"a", 80}, {"t", 60}, {"r2", 50}, {"__", 140}, {"_,", 170}};
    BaseHertz = 230;
    HertzTable = {0, 50, 60, 70, 80, 100, 110, 120, 130, 140};
    // Every pair exists unless a test says otherwise.
    std::string list;
    for (const char* a : {"_", "a", "t", "r2", "s2", "y", "k"})
      for (const char* b : {"_", "a", "t", "r2", "s2", "y", "k"}) list += std::string(a) + " " + b + "\n";
    ASSERT_TRUE(LoadDiphoneList(dir.Write("all.dfn", list)));
  }
  test::DataDir dir;
};

TEST_F(TimingTest, DurationsFollowFactorsAndStress) {
  struct Case {
    Lines in;
    double factor;
    std::string expected;  // the phoneme's line without its pitch point
  } cases[] = {
      {{";000|ta", "a", ""}, 1.0, "a 80"},
      {{";000|ta", "a", ""}, 0.8, "a 64"},
      {{";000|ta", ">a", ""}, 1.0, "a 116"},
      {{";000|ta", ">\xA8" "a", ""}, 1.0, "a 116"},
      {{";000|ta", "_", ""}, 1.0, "_ 100"},
      {{";000|ta", "_", ""}, 0.8, "_ 80"},
      {{";000|ta", "_ 40", ""}, 1.0, "_ 40"},
      {{";000|ta", "_,", ""}, 1.0, "_ 170"},
      {{";000|ta", "k", ""}, 1.0, "k 100"},
      // 13 letters: word length 14, shortened to 80 % before the stress; 9 letters: 90 %.
      {{";000|abcdefghijklm", "a", ""}, 1.0, "a 64"},
      {{";000|abcdefghi", "a", ""}, 1.0, "a 72"},
      {{";000|abcdefgh", "a", ""}, 1.0, "a 80"},
      {{";000|abcdefghijklm", ">a", ""}, 1.0, "a 116"},
  };
  for (const Case& c : cases) {
    Lines out = BuildMbrolaLines(c.in, 1.0, c.factor);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[1], c.expected) << c.in[1] << " " << c.factor;
  }
}

TEST_F(TimingTest, StressLengtheningLastsToTheWordsEndOrAnUmlautLine) {
  Lines out = BuildMbrolaLines({";000|tata", "t", ">a", "t", "a", "", ";000|ta", "t", ">a",
                                "\xA8t", "a", "", ";000|t", "t", ""},
                               1.0, 1.0);
  EXPECT_EQ(out, (Lines{";tata", "t 60", "a 116", "t 87", "a 116", "", ";ta", "t 60", "a 116",
                        "t 60", "a 80", "", ";t", "t 60", ""}));
}

TEST_F(TimingTest, PitchPointsFollowTheContour) {
  Lines out = BuildMbrolaLines({";597|tata", "t", ">a", "t", "a", "", ";5?0|atat", ">a", "t",
                                "a", "t", ""},
                               1.0, 1.0);
  // First phoneme at the middle (digit 1), stressed at 80 % (digit 2), last (digit 3). A
  // stressed first phoneme takes the second point; a digit whose entry is 0 gives none, and so
  // does a character that is not a digit.
  EXPECT_EQ(out, (Lines{";tata", "t 60 50 230", "a 116 80 322", "t 87", "a 116 50 276", "",
                        ";atat", "a 116", "t 87", "a 116", "t 87", ""}));
  Lines scaled = BuildMbrolaLines({";555|ta", "t", "a", ""}, 1.5, 1.0);
  EXPECT_EQ(scaled[1], "t 60 50 345");
}

TEST_F(TimingTest, MissingPairsAreBridged) {
  ASSERT_TRUE(LoadDiphoneList(dir.Write("few.dfn",
                                        "; a voice with few pairs\n"
                                        "_-a\n_-t\na-_\nt-a\na-t\n"
                                        "a-r2\nr2-_\n_-k\n"
                                        "t y\na-y\n! comment\n"
                                        "s2\n")));
  EXPECT_TRUE(HasDiphone("A", "T"));
  EXPECT_TRUE(HasDiphone("s2", ""));
  struct Case {
    Lines in;
    Lines expected;
  } cases[] = {
      // r2 followed by a consonant it has no pair with: a pause, since r2-_ exists.
      {{"a", "r2", "k"}, {"a 80", "r2 50", "_ 50", "k 100"}},
      // a has a pair with y: the glide bridges.
      {{"a", "k"}, {"a 80", "y 50", "k 100"}},
      {{"t", "k"}, {"t 60", "y 50", "k 100"}},
      // k has neither k-t nor k-y: a pause.
      {{"k", "t"}, {"k 100", "_ 50", "t 60"}},
      // An empty line ends the word and checks nothing; the next phoneme is checked against
      // the last real one (a-a is missing).
      {{"a", "", "a"}, {"a 80", "", "y 50", "a 80"}},
  };
  for (const Case& c : cases) {
    Lines in = {";000|x"};
    in.insert(in.end(), c.in.begin(), c.in.end());
    Lines out = BuildMbrolaLines(in, 1.0, 1.0);
    out.erase(out.begin());
    EXPECT_EQ(out, c.expected) << c.in[0] << " " << c.in[1];
  }
  ASSERT_TRUE(LoadDiphoneList(dir.Write("nor2.dfn", "r2-y\n_-a\n_-r2\na-r2\n")));
  Lines out = BuildMbrolaLines({";000|x", "a", "r2", "t"}, 1.0, 1.0);
  EXPECT_EQ(out[3], "y 50");  // no r2-_ in this voice: the glide
}

TEST_F(TimingTest, MissingDiphoneListFails) {
  EXPECT_FALSE(LoadDiphoneList(dir.path() + "/none.dfn"));
  EXPECT_EQ(DiphoneCount(), 0);
}

TEST_F(TimingTest, LoneMarksCarryNoPhonemeButKeepTheirEffect) {
  Lines out = BuildMbrolaLines({";555|ta", ">", "t", "a", ""}, 1.0, 1.0);
  EXPECT_EQ(out, (Lines{";ta", "t 87 80 230", "a 116 50 230", ""}));
}

}  // namespace
}  // namespace falare
