/*
 * Tests the prosody stage. TagProsodyKeys turns text into "[key]word" tokens. AssignContours gives
 * each token a three-digit contour by matching its previous, current and next keys against
 * ContourTable. LoadProsody fills the duration, key and contour tables and the pitch values from a
 * sectioned file, and reports each problem through the message-box handler. ResetProsody in SetUp
 * clears the shared tables before every test, and the handler collects the messages so each test
 * can count them.
 */
#include "speech/quira/prosody.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.h"
#include "platform/message_box.h"
#include "platform/text.h"

namespace falare {
namespace {

using test::DataDir;

class ProsodyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProsody();
    platform::SetMessageBoxHandler(
        [this](std::string_view text, std::string_view) { messages.emplace_back(text); });
  }
  void TearDown() override { platform::SetMessageBoxHandler({}); }
  // Every message box the code under test shows, in order; tests clear it between cases so each
  // count starts from zero.
  std::vector<std::string> messages;
  DataDir dir;
};

TEST_F(ProsodyTest, QuestionMarkContinuesThePreviousWordsLastDigit) {
  // "[AA]um" gives 425, so "[BB]dois" takes ?31 with the ? read as 5, giving 531; "[XX]tres"
  // matches no row and gets the default 555.
  ContourTable = {{"", "AA", "", "425"}, {"", "BB", "", "?31"}, {"", "CC", "", "?00"}};
  std::vector<std::string> out = AssignContours({"[CC]x", "[AA]um", "[BB]dois", "[XX]tres"});
  // The first line has no previous contour: "?" reads as 5.
  EXPECT_EQ(out, (std::vector<std::string>{"500|x", "425|um", "531|dois", "555|tres"}));
}

TEST_F(ProsodyTest, ContextRulesMatchInFileOrderWithEmptyPatternsAsAny) {
  // The first matching row wins. "[XX]a" follows "[--]", so row one gives 111. "[XX]b" has neither
  // that previous key nor a ".." after it, so it falls to 333. "[XX]c" is followed by "[..]." and
  // takes 222. Keys that no row names, such as "--" and "..", get 555.
  ContourTable = {{"--", "XX", "", "111"}, {"", "XX", "..", "222"}, {"", "XX", "", "333"}};
  std::vector<std::string> out = AssignContours({"[--]", "[XX]a", "[XX]b", "[XX]c", "[..].", "[--]"});
  EXPECT_EQ(out, (std::vector<std::string>{"555|", "111|a", "333|b", "222|c", "555|.", "555|"}));
}

TEST_F(ProsodyTest, TaggingSplitsWordsPunctuationAndPhrases) {
  // Key words are matched without regard to case, so "bem" finds BEM, and words missing from the
  // table are tagged XX. A period or question mark opens a new phrase marked "[--]" and a comma
  // does not; "..." is tagged ".-".
  KeyTable = {{"BEM", "BB"}, {std::string("OLÁ"_w), "SI"}};
  constexpr std::string_view kOla = "[SI]Olá"_w;
  std::vector<std::string> expected = {"[--]",     std::string(kOla), "[..].",  "[--]",
                                       "[XX]Tudo", "[BB]bem",         "[??]?", "[--]"};
  EXPECT_EQ(TagProsodyKeys("Olá. Tudo bem?"_w), expected);
  EXPECT_EQ(TagProsodyKeys("sim... e , ou"),
            (std::vector<std::string>{"[--]", "[XX]sim", "[.-].", "[--]", "[XX]e", "[,,],",
                                      "[XX]ou"}));
  EXPECT_EQ(TagProsodyKeys("   "), (std::vector<std::string>{"[--]"}));
}

// The sections are out of their usual order. Lines starting with ";" or "*" are comments, and
// spaces around values are allowed. Lowercase contour keys are stored in capitals, and a key value
// longer than two letters keeps only its first two (LONGKEY becomes LO).
const char* kGoodFile =
    "[PROSÓDIA]\n"
    "HERTZ=200\n"
    "TABHERTZ= 0, 10,20,30,40 ,50,60,70,80,90\n"
    "; comment\n"
    "--|xx|=123\n"
    "|XX|..=?31\n"
    "[CHAVES]\n"
    "de = pr\n"
    "ação=sx\n"
    "ABC=LONGKEY\n"
    "[DURAÇÃO]\n"
    "* comment\n"
    "a = 80\n"
    "__=140\n"
    "rr=x9\n";

TEST_F(ProsodyTest, LoadsSectionsInAnyOrder) {
  for (bool utf8 : {false, true}) {
    // The same file is loaded both as UTF-8 and after Utf8ToCp1252, and both must give the same
    // tables.
    std::string text = utf8 ? std::string(kGoodFile) : Utf8ToCp1252(kGoodFile);
    ASSERT_TRUE(LoadProsody(dir.Write("p.pro", text)));
    ASSERT_EQ(DurationTable.size(), 3u);
    EXPECT_EQ(DurationTable[0].phoneme, "a");
    EXPECT_EQ(DurationTable[0].duration, 80);
    EXPECT_EQ(DurationTable[2].duration, 100);  // not a number: 100, with a message
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], std::string("Configuração da prosódia: fonema errado: "_w) + "rr=x9");
    messages.clear();
    EXPECT_EQ(FindProsodyKey("De"), "PR");
    EXPECT_EQ(FindProsodyKey("AÇÃO"_w), "SX");
    EXPECT_EQ(FindProsodyKey("abc"), "LO");
    EXPECT_EQ(FindProsodyKey("casa"), "");
    EXPECT_EQ(BaseHertz, 200);
    EXPECT_EQ(HertzTable[4], 40);
    ASSERT_EQ(ContourTable.size(), 2u);
    EXPECT_EQ(ContourTable[0].previous, "--");
    EXPECT_EQ(ContourTable[0].current, "XX");
    EXPECT_EQ(ContourTable[0].next, "");
    EXPECT_EQ(ContourTable[1].next, "..");
    EXPECT_EQ(ContourTable[1].contour, "?31");
  }
}

// Each case leaves out or breaks one section. Loading must then fail with exactly one message
// quoting the bad line, shown in capitals where the loader raised them (HERTZ=alto appears as
// HERTZ=ALTO). A two-digit contour or a TABHERTZ of three values counts as a bad line. Bytes that
// are not text read as a missing duration section.
TEST_F(ProsodyTest, BrokenFilesShowTheirMessageAndFail) {
  const std::string dur = "[DURAÇÃO]\na=80\n", keys = "[CHAVES]\nDE=PR\n",
                    pro = "[PROSÓDIA]\n|XX|=555\n";
  struct Case {
    std::string content;
    std::string message;
  } cases[] = {
      {keys + pro, "Duração dos difones errada ou ausente"},
      {"[DURAÇÃO]\na 80\n" + keys + pro, "Configuração da prosódia: fonema errado: a 80"},
      {dur + pro, "Prosódia: palavras chaves ausentes"},
      {dur + "[CHAVES]\nDE PR\n" + pro, "Configuração da prosódia: chave errada: DE PR"},
      {dur + keys, "Prosódia: especificações ausentes"},
      {dur + keys + "[PROSÓDIA]\n|xx| 555\n", "Configuração da prosódia: chave errada: |XX| 555"},
      {dur + keys + "[PROSÓDIA]\nHERTZ=alto\n", "Configuração da prosódia: chave errada: HERTZ=ALTO"},
      {dur + keys + "[PROSÓDIA]\nTABHERTZ=1,2,3\n",
       "Configuração da prosódia: chave errada: TABHERTZ=1,2,3"},
      {dur + keys + "[PROSÓDIA]\n|XX|=55\n", "Configuração da prosódia: chave errada: |XX|=55"},
      {std::string("\0\xff\xfe[", 4), "Duração dos difones errada ou ausente"},
  };
  for (const Case& c : cases) {
    messages.clear();
    EXPECT_FALSE(LoadProsody(dir.Write("bad.pro", Utf8ToCp1252(c.content)))) << c.content;
    ASSERT_EQ(messages.size(), 1u) << c.content;
    EXPECT_EQ(Cp1252ToUtf8(messages[0]), c.message);
  }
  messages.clear();
  // A file that does not exist has its own message, separate from those for broken content.
  EXPECT_FALSE(LoadProsody(dir.path() + "/missing.pro"));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Configuração da prosódia não foi achada"_w);
}

TEST_F(ProsodyTest, TablesStopAtTheirCapacity) {
  // Only ten phoneme names repeat across the 150 lines, yet 100 entries are kept, so duplicates
  // are stored rather than merged. Rows past each table's capacity are dropped and the load still
  // succeeds.
  std::string text = "[DURAÇÃO]\n";
  for (int i = 0; i < 150; ++i) text += "p" + std::to_string(i % 10) + "=" + std::to_string(i) + "\n";
  text += "[CHAVES]\n";
  for (int i = 0; i < 1200; ++i) text += "W" + std::to_string(i) + "=AA\n";
  text += "[PROSÓDIA]\n";
  for (int i = 0; i < 400; ++i) text += "|XX|=555\n";
  ASSERT_TRUE(LoadProsody(dir.Write("big.pro", Utf8ToCp1252(text))));
  EXPECT_EQ(DurationTable.size(), 100u);
  EXPECT_EQ(KeyTable.size(), 1000u);
  EXPECT_EQ(ContourTable.size(), 300u);
}

TEST_F(ProsodyTest, ShippedProsodyFileLoadsCleanly) {
  ASSERT_TRUE(LoadProsody(test::SourceData("portug.pro")));
  EXPECT_TRUE(messages.empty());
  EXPECT_GT(BaseHertz, 100);
  for (int v : HertzTable) EXPECT_GT(v, 0);
  // Every phoneme the rules produce has its own duration.
  for (const char* p : {"a", "an", "@", "b", "d", "e", "ee", "en", "f", "g", "h", "i", "in",
                        "j", "k", "l", "lh", "m", "m2", "n", "nh", "o", "on", "oo", "p", "r",
                        "r2", "rr", "s", "s2", "t", "u", "un", "v", "w", "x", "y", "z", "__",
                        "_,", "_.", "_:", "_;", "_(", "_)", "_!", "_?"}) {
    bool found = false;
    for (const TDuracao& d : DurationTable) found |= d.phoneme == p;
    EXPECT_TRUE(found) << p;
  }
  // Statements fall at the end, yes/no questions rise.
  auto last = [](const char* text) { return AssignContours(TagProsodyKeys(text)); };
  std::vector<std::string> stmt = last("tudo bem.");
  std::vector<std::string> quest = last("tudo bem?");
  // Index 2 is the token for "bem", after "[--]" and "tudo"; substr(4) skips the three contour
  // digits and the bar.
  ASSERT_EQ(stmt[2].substr(4), "bem");
  ASSERT_EQ(quest[2].substr(4), "bem");
  // Digits index HertzTable. A statement's last digit must give a lower pitch than its first, and
  // a question's last digit a higher pitch than the statement's.
  EXPECT_LT(HertzTable[stmt[2][2] - '0'], HertzTable[stmt[2][0] - '0']);
  EXPECT_GT(HertzTable[quest[2][2] - '0'], HertzTable[stmt[2][2] - '0']);
}

}  // namespace
}  // namespace falare
