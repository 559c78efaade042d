// The text-to-diphone translator: preparation, exceptions, stress, spelling and the rule
// contexts, with small rule files of the test's own, and the project's rules on one sentence.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/text.h"
#include "speech/engines/diphone_translator.h"
#include "tests/support/temp_dir.h"

namespace falare {
namespace {

namespace fs = std::filesystem;

class TranslatorTest : public ::testing::Test {
 protected:
  void TearDown() override { FreeRules(); }
  void Load(const std::string& rules, const std::string& exceptions = "") {
    Write("r.rgr", rules);
    Write("p.exc", exceptions);
    ASSERT_TRUE(LoadRules((dir_ / "r.rgr").string()));
    ASSERT_TRUE(LoadExceptions((dir_ / "p.exc").string()));
  }
  // One rule per letter giving the letter itself in lower case.
  static std::string IdentityRules() {
    std::string r;
    for (char c = 'A'; c <= 'Z'; ++c) r += std::string("(") + c + ")=" + char(c + 32) + "|\n";
    return r;
  }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  test::TempDir tmp_{"ownvoice-tr"};  // removed when the test object goes
  fs::path dir_ = tmp_.path();
};

TEST_F(TranslatorTest, PrepareTextRewritesLettersMarksAndControls) {
  const struct { std::string in, out; } cases[] = {
      {"wendy", "uendi"},           // w and y beside letters
      {"w", "w"},                   // a lone w stays
      {"a y b", "a y b"},
      {"yyy", "iii"},               // each change is seen by the next character's test
      {"a\xE7\xE3o", "assa~o"},     // ação
      {"d'\xE1gua", "da'gua"},      // apostrophe after d dropped
      {"p\xEAnalti", "pe^nalti"},
      {"ag\xFC\x65", "ague"},       // ü (252) is u alone
      {"a\tb", "a \x01 b"},         // control character
      {"\xA9", " \x01 "},           // © has no notation
      {"\xD1", "nh"},
  };
  for (const auto& c : cases) EXPECT_EQ(PrepareText(c.in), c.out) << c.in;
}

TEST_F(TranslatorTest, WordsWithoutVowelsAreSpelled) {
  Load(IdentityRules());
  EXPECT_EQ(TranslateToDiphones("pst"), "[ /_p][ /_s][ /_t]");
  EXPECT_EQ(TranslateToDiphones("\x01"), "[ /_\x01]");
}

TEST_F(TranslatorTest, StressMarks) {
  Load(IdentityRules());
  const struct { const char* in; const char* out; } cases[] = {
      {"casa", "[c/A/s/a]"},      {"falar", "[f/a/l/A/r]"}, {"tatu", "[t/a/t/U]"},
      {"aqui", "[a/q/u/I]"},      {"bonito", "[b/o/n/I/t/o]"},
      {"volume", "[v/o/l/U/m/e]"}, {"jardim", "[j/a/r/d/I/m]"},
      {"falam", "[f/A/l/a/m]"},
      {"mal", "[m/A/l]"},         // one vowel ending in l: marked
      {"mar", "[m/a/r]"},         // other one-vowel words: not marked
      {"CASA", "[c/A/s/a]"},
      // Stressed on the first letter.
      {"ano", "[A/n/o]"},         {"onde", "[O/n/d/e]"},  {"outro", "[O/u/t/r/o]"},
      {"alto", "[A/l/t/o]"},      {"eu", "[E/u]"},        {"uso", "[U/s/o]"},
      {"ilha", "[I/l/h/a]"},      {"oi", "[O/i]"},
  };
  for (const auto& c : cases) EXPECT_EQ(TranslateToDiphones(c.in), c.out) << c.in;
}

TEST_F(TranslatorTest, AccentMarksStopAutomaticStressButDiaeresisDoesNot) {
  Load("(E')=e|\n(U\")=w|\n(A~)=a|\n" + IdentityRules());
  EXPECT_EQ(TranslateToDiphones("caf\xE9"), "[c/a/f/e]");                // café: no mark
  EXPECT_EQ(TranslateToDiphones("l\xE3pis"), "[l/a/p/i/s]");             // lãpis: no mark
  EXPECT_EQ(TranslateToDiphones("cinq\xFC\x65nta"), "[c/i/n/q/u/E/n/t/a]");  // ü (252) is plain u
  EXPECT_EQ(TranslateToDiphones("cinqu\x22\x65nta"), "[c/i/n/q/w/E/n/t/a]");  // u" counts as no accent
}

TEST_F(TranslatorTest, ExceptionsReplaceWordsAndPutPluralsBack) {
  Load(IdentityRules(), "casa=kaza\nsem igual\n\nbem=bEy\ncome=kome\n");
  EXPECT_EQ(TranslatorExceptionCount(), 4);
  EXPECT_EQ(TranslateToDiphones("casa"), "[k/A/z/a]");
  EXPECT_EQ(TranslateToDiphones("casas"), "[k/A/z/a/s]");     // casa's replacement, s put back
  EXPECT_EQ(TranslateToDiphones("casax"), "[c/a/s/A/x]");     // only s and m are taken off
  EXPECT_EQ(TranslateToDiphones("bem"), "[b/E/y]");
  EXPECT_EQ(TranslateToDiphones("comem"), "[k/O/m/e/m]");  // m taken off and put back
  EXPECT_EQ(TranslateToDiphones("sem"), "[s/e/m]");           // a line without "=" never matches
}

TEST_F(TranslatorTest, RuleContexts) {
  const struct { const char* rules; const char* word; const char* out; } cases[] = {
      {"#(S)#=z|\n(S)=s|\n(A)=a|\n(')=|\n", "asa", "[A/z/a]"},
      {"#(S)#=z|\n(S)=s|\n(A)=a|\n(')=|\n", "sa", "[s/a]"},
      {"#(S)#=z|\n(S)=s|\n(A)=a|\n(')=|\n", "\xE1sa", "[a//z/a]"},  // a mark counts as a vowel
      {"%(R)=RR|\n(R)=r|\n(A)=a|\n", "rara", "[RR/A/r/a]"},
      {"(N)&=N1|\n(N)=n|\n(A)=a|\n(L)=l|\n", "anla", "[A/N1/l/a]"},
      {"(N)&=N1|\n(N)=n|\n(A)=a|\n(L)=l|\n", "ana", "[A/n/a]"},
      {"(A)*=A1|\n(A)=a|\n(T)=t|\n(R)=r|\n", "at", "[A1/t]"},
      {"(A)*=A1|\n(A)=a|\n(T)=t|\n(R)=r|\n", "ar", "[a/r]"},
      {"(C)+A=S|\n(C)+=s|\n(C)=k|\n(E')=e|\n(E)=e|\n(A)=a|\n", "ce", "[s/e]"},
      {"(C)+A=S|\n(C)+=s|\n(C)=k|\n(E')=e|\n(E)=e|\n(A)=a|\n", "ca", "[k/a]"},
      {"(C)+A=S|\n(C)+=s|\n(C)=k|\n(E')=e|\n(E)=e|\n(A)=a|\n", "c\xE9\x61", "[S/e/a]"},
      {"(L)[=w|\n(L)=l|\n(A)=a|\n(H)=h|\n(T)=t|\n", "alta", "[A/w/t/a]"},
      {"(L)[=w|\n(L)=l|\n(A)=a|\n(H)=h|\n(T)=t|\n", "al", "[A/w]"},
      {"(L)[=w|\n(L)=l|\n(A)=a|\n(H)=h|\n(T)=t|\n", "alha", "[A/l/h/a]"},
      {"(O)\\%=u|\n(O)=o|\n(S)=s|\n(D)=d|\n", "dos", "[d/u/s]"},
      {"(O)\\%=u|\n(O)=o|\n(S)=s|\n(D)=d|\n", "do", "[d/u]"},
      {"(O)\\%=u|\n(O)=o|\n(S)=s|\n(D)=d|\n", "odo", "[O/d/u]"},
      {"](I)=y|\n(I)=i|\n(A)=a|\n(E)=e|\n(')=|\n", "ai", "[A/y]"},
      {"](I)=y|\n(I)=i|\n(A)=a|\n(E)=e|\n(')=|\n", "ei", "[E/i]"},
      {"](I)=y|\n(I)=i|\n(A)=a|\n(E)=e|\n(')=|\n", "\xE1i", "[a//y]"},
      {"_(R)=R|\n(R)=r|\n(A)=a|\n(T)=t|\n", "ra", "[R/a]"},
      {"_(R)=R|\n(R)=r|\n(A)=a|\n(T)=t|\n", "ara", "[A/R/a]"},
      {"_(R)=R|\n(R)=r|\n(A)=a|\n(T)=t|\n", "tra", "[t/r/a]"},
      {"|(R)=RR|\n(R)=r|\n(N)=n|\n(A)=a|\n", "anra", "[A/n/RR/a]"},
      {"|(R)=RR|\n(R)=r|\n(N)=n|\n(A)=a|\n", "ara", "[A/r/a]"},
      // No rule: the letter is spelled and the position moves by one.
      {"(A)=a|\n", "ba", "[ /_B/a]"},
      // Lines with an empty match or a match outside 32..95 are ignored; long parts are cut.
      {"()=x|\n(a)=x|\n(A)=abcdefghijklmn|\n", "a", "[abcdefghijk]"},
  };
  for (const auto& c : cases) {
    Load(c.rules);
    EXPECT_EQ(TranslateToDiphones(c.word), c.out) << c.rules << " / " << c.word;
  }
}

TEST_F(TranslatorTest, MissingFilesFailToLoad) {
  EXPECT_FALSE(LoadRules((dir_ / "none.rgr").string()));
  EXPECT_FALSE(LoadExceptions((dir_ / "none.exc").string()));
}

TEST_F(TranslatorTest, ProjectRulesOnASentence) {
  const std::string data = std::string(FALARE_SOURCE_DIR) + "/data/difones/";
  ASSERT_TRUE(LoadRules(data + "regras.rgr"));
  ASSERT_TRUE(LoadExceptions(data + "portug.exc"));
  EXPECT_EQ(TranslateToDiphones("O volume est\xE1 em cinquenta por cento"),
            "[u][ v/o/ l/U/ m/i][i/ s/ t/A][e^y][ s/i^/ kw/E^/ t/a][ p/U/ r][ s/E^/ t/u]");
  EXPECT_EQ(TranslateToDiphones("n\xE3o"), "[ n/A~w]");
  EXPECT_EQ(TranslateToDiphones("casas"), "[ k/A/ z/a/ s]");
}

}  // namespace
}  // namespace falare
