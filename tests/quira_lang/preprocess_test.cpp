// Text preprocessing: numbers, ordinals, abbreviations, spelled spans and symbols.
#include "speech/quira/preprocess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/text.h"
#include "quira_lang_support.h"
#include "tests/support/temp_dir.h"
#include "tests/quira_lang/case_names.h"

namespace falare {
namespace {

using namespace quira_test;

// Blanks collapsed and trimmed: the tables below compare words, not blank counts.
std::string Words(const std::string& s) {
  std::string out;
  for (char c : s) {
    // Leading blanks and each blank after another are skipped, so " a   b " becomes "a b " here
    // and "a b" after the trailing-blank loop.
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Loads the small fixture abbreviation file for each test and empties the table afterwards, so no
// later test sees these entries.
class PreprocessTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(LoadAbbreviations(kFixtureDir + "small.abr")); }
  void TearDown() override { ClearAbbreviations(); }
};

struct TextCase {
  const char* input;  // UTF-8
  const char* words;  // UTF-8, blanks collapsed
};

// GoogleTest finds this PrintTo for the parameter, so a failing case prints its input and expected
// words in quotes, with control bytes as \xNN.
void PrintTo(const TextCase& c, std::ostream* os) {
  *os << Quoted(c.input) << " -> " << Quoted(c.words);
}

class PreprocessWordsTest : public PreprocessTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(PreprocessWordsTest, GivesTheWords) {
  const auto& c = GetParam();
  // The UTF-8 input goes to Windows-1252 for PreprocessText and its blanks are collapsed. The
  // result is then turned back to UTF-8 to compare with the table.
  EXPECT_EQ(Cp1252ToUtf8(Words(PreprocessText(Utf8ToCp1252(c.input)))), c.words)
      << "input: " << Quoted(c.input);
}

// A point before three digits groups thousands (1.000 is mil), but before one or four digits it is
// read as "ponto" (1.5, 2.5000). Ordinals are read up to 1999º, while 2000º is read as the
// cardinal. Tab and CR LF vanish without leaving a blank.
const TextCase kTextCases[] = {
    TextCase{"5", "cinco"}, TextCase{"?", "interrogação"},
    TextCase{"\x01", ""}, TextCase{"1.000", "mil"},
    TextCase{"1.000.000", "um milhão"}, TextCase{"1.5", "um ponto cinco"},
    TextCase{"3,14", "três vírgula quatorze"},
    TextCase{"2.5000", "dois ponto cinco mil"},
    TextCase{"3333-4444",
             "três três três três, quatro quatro quatro quatro"},
    TextCase{"-5", "menos cinco"}, TextCase{"sim - não", "sim , não"},
    TextCase{"007", "zero zero sete"}, TextCase{"2os.", "segundos"},
    TextCase{"1º", "primeiro"}, TextCase{"2ª", "segunda"},
    TextCase{"21ª", "vigésima primeira"},
    TextCase{"1999º", "milésimo nongentésimo nonagésimo nono"},
    TextCase{"3as. séries", "terceiras séries"},
    TextCase{"2000º", "dois mil"},
    TextCase{"BH", "bêagá"}, TextCase{"a.b", "a ponto bê"},
    TextCase{"Sr. Silva", "senhor Silva"},
    TextCase{"Veio o Sr.", "Veio o senhor."},
    TextCase{"Srta. Ana", "Srta. Ana"},
    TextCase{"10 kg de arroz", "dez quilos de arroz"},
    TextCase{"o nº 7", "o número sete"},
    TextCase{"x = 2 + 2", "xis igual dois mais dois"},
    TextCase{"R$ 1.520,50",
             "mil quinhentos e vinte reais e cinquenta centavos"},
    TextCase{"linha\tnova\r\n", "linhanova"}
};

// Test names come from each Windows-1252 input: "sim - não" gives sim_nao, "-5" gives _5, "?"
// gives x3F and "" gives empty.
INSTANTIATE_TEST_SUITE_P(Cases, PreprocessWordsTest, ::testing::ValuesIn(kTextCases),
                         NamesFromText(kTextCases, [](const TextCase& c) { return Utf8ToCp1252(c.input); }));

TEST_F(PreprocessTest, KeepsExactBlanksWhereTheyMatter) {
  // "..." stays and is followed by a blank; a consonant span's names run together, the leading
  // blank of " sê" included; the abbreviation's period is consumed, the blank is not, except
  // at the end of the text, where the period stays to end the sentence.
  EXPECT_EQ(PreprocessText("Espere..."), "Espere... ");
  EXPECT_EQ(PreprocessText("CPF"), Utf8ToCp1252(" sêpêéfe"));
  EXPECT_EQ(PreprocessText("Sr. Silva"), "senhor Silva");
  EXPECT_EQ(PreprocessText("Sr."), "senhor.");
}

// Sixteen digits are read as the first fifteen, 123456789012345, as one number, followed by the
// last digit alone.
TEST_F(PreprocessTest, SixteenDigitsAreTwoNumbers) {
  EXPECT_EQ(Words(PreprocessText("1234567890123456")),
            Words(CardinalToWords(123456789012345ULL) + " seis"));
}

TEST_F(PreprocessTest, AnyBytesBecomeWordsWithoutDigits) {
  // Random texts of every byte value: no digit survives, and nothing but kept punctuation,
  // letters, blanks and the bytes of the names comes out.
  std::uint32_t seed = 12345;
  // A linear congruential generator with a fixed seed, wrapping modulo 2^32, so every run tries
  // the same 3000 texts.
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  for (int round = 0; round < 3000; ++round) {
    std::string text(next() % 40, ' ');
    for (char& c : text) {
      // Shifting out the low eight bits avoids the short cycles of the lowest bits of a
      // power-of-two LCG.
      std::uint32_t r = next() >> 8;
      c = static_cast<char>(r % 4 == 0 ? '0' + r % 10 : r % 4 == 1 ? ".,-\xBA\xAA "[r % 6] : r % 256);
    }
    std::string out = PreprocessText(text);
    // ASSERT stops the test at the first digit found and prints the text that produced it.
    for (char c : out) ASSERT_FALSE(c >= '0' && c <= '9') << "from: " << text << " out: " << out;
  }
}

struct NumberCase {
  std::uint64_t value;
  const char* words;  // exact, UTF-8
};

void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.value << " -> " << c.words; }

class CardinalTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(CardinalTest, ReadsTheValue) {
  // The words are compared exactly, without Words, so the trailing blank after round values such
  // as "dois mil " and "um milhão " is part of the expectation.
  EXPECT_EQ(Cp1252ToUtf8(CardinalToWords(GetParam().value)), GetParam().words) << "number: " << GetParam().value;
}

// In these cases "e" follows mil only when the rest is a single word (1001, 1500), not for 1520.
// Scale words take the plural from two on, as in dois milhões.
const NumberCase kNumberCases[] = {
    NumberCase{0, "zero"}, NumberCase{7, "sete"}, NumberCase{16, "dezesseis"},
    NumberCase{21, "vinte e um"}, NumberCase{100, "cem"},
    NumberCase{101, "cento e um"}, NumberCase{1001, "mil e um"},
    NumberCase{1520, "mil quinhentos e vinte"}, NumberCase{1500, "mil e quinhentos"},
    NumberCase{2000, "dois mil "}, NumberCase{1000000, "um milhão "},
    NumberCase{2000001, "dois milhões e um"},
    NumberCase{1000000000000ULL, "um trilhão "},
    NumberCase{999999999999999ULL,
               "novecentos e noventa e nove trilhões novecentos e noventa e "
               "nove bilhões novecentos e noventa e nove milhões novecentos e "
               "noventa e nove mil novecentos e noventa e nove"}
};

INSTANTIATE_TEST_SUITE_P(Cases, CardinalTest, ::testing::ValuesIn(kNumberCases),
                         NamesFromText(kNumberCases, [](const NumberCase& c) { return std::to_string(c.value); }));

// Zero reads as the cardinal zero, and 2500, like 2000º in the text table, reads as the plain
// cardinal.
TEST(OrdinalTest, MasculineFeminineAndLarge) {
  EXPECT_EQ(OrdinalToWords(1, Gender::Masculine), "primeiro");
  EXPECT_EQ(OrdinalToWords(2, Gender::Feminine), "segunda");
  EXPECT_EQ(Cp1252ToUtf8(OrdinalToWords(110, Gender::Masculine)), "centésimo décimo");
  EXPECT_EQ(OrdinalToWords(0, Gender::Masculine), "zero");
  EXPECT_EQ(OrdinalToWords(2500, Gender::Masculine), CardinalToWords(2500));
}

TEST(CharacterNameTest, TableAndMirroredCodes) {
  EXPECT_EQ(Cp1252ToUtf8(CharacterName('j')), "jota");
  EXPECT_EQ(Cp1252ToUtf8(CharacterName('J')), "jóta");
  EXPECT_EQ(Cp1252ToUtf8(CharacterName('b')), "bê");
  EXPECT_EQ(Cp1252ToUtf8(CharacterName(0xE7)), "Cê cedilha");  // ç reads as Ç
  EXPECT_EQ(CharacterName(0xF7), "vezes");                       // ÷ reads as ×
  // Code 10, 0x80 and 0xDE have no name and give the empty string.
  EXPECT_EQ(CharacterName(10), "");
  EXPECT_EQ(CharacterName(0x80), "");
  EXPECT_EQ(CharacterName(0xDE), "");
}

// Each test writes into its own temporary directory. tmp_ is declared before dir_, so it is built
// first and dir_ can take its path.
class AbbreviationFileTest : public ::testing::Test {
 protected:
  test::TempDir tmp_{"quira_abr"};
  std::filesystem::path dir_ = tmp_.path();
  void TearDown() override { ClearAbbreviations(); }
  std::string Write(const std::string& name, const std::string& content) {
    // Binary mode writes the content byte for byte, so the "\r\n" line endings reach the loader
    // unchanged.
    std::ofstream(dir_ / name, std::ios::binary) << content;
    return (dir_ / name).string();
  }
};

// The key match ignores case and surrounding blanks: " dr = doutor " answers "Dr", and the later
// "DR=second" does not replace it. The UTF-8 "pág" line is found by the Windows-1252 "PÁG".
TEST_F(AbbreviationFileTest, FormatFirstKeyWinsAndUtf8Accepted) {
  std::string file = Write("a.abr",
                           "; comment\r\n\r\n  dr = doutor  \r\nDR=second\r\nnokey line\r\n"
                           "pág=página\n");
  ASSERT_TRUE(LoadAbbreviations(file));
  EXPECT_EQ(AbbreviationCount(), 4);
  EXPECT_EQ(LookupAbbreviation("Dr"), "doutor");
  EXPECT_EQ(LookupAbbreviation("nokey line"), "");
  EXPECT_EQ(Cp1252ToUtf8(LookupAbbreviation(Utf8ToCp1252("PÁG"))), "página");
}

// Entries k0 to k2099 are written and only the first 2000 are kept, so k1999 is found and k2000 is
// not.
TEST_F(AbbreviationFileTest, KeepsAtMost2000Entries) {
  std::string content;
  for (int i = 0; i < 2100; ++i) content += "k" + std::to_string(i) + "=v\n";
  ASSERT_TRUE(LoadAbbreviations(Write("big.abr", content)));
  EXPECT_EQ(AbbreviationCount(), 2000);
  EXPECT_EQ(LookupAbbreviation("k1999"), "v");
  EXPECT_EQ(LookupAbbreviation("k2000"), "");
}

TEST_F(AbbreviationFileTest, BrokenFilesAreRefused) {
  EXPECT_FALSE(LoadAbbreviations((dir_ / "absent.abr").string()));
  EXPECT_FALSE(LoadAbbreviations(dir_.string()));  // a directory
  EXPECT_FALSE(LoadAbbreviations(kFixtureDir + "binary.bin"));
  EXPECT_EQ(AbbreviationCount(), 0);
  // With no abbreviations loaded, "Sr" is spelled letter by letter and its period stays.
  EXPECT_EQ(Cp1252ToUtf8(PreprocessText("Sr. Silva")), "ésseérre. Silva");  // spelled
}

TEST(RealAbbreviationsTest, CommonAbbreviationsExpand) {
  ASSERT_TRUE(LoadAbbreviations(kDataDir + "portug.abr"));
  for (const char* key : {"Sr", "Sra", "Dr", "Dra", "Prof", "etc", "ex", "pág", "nº", "tel", "av",
                          "kg", "km"})
    EXPECT_NE(LookupAbbreviation(Utf8ToCp1252(key)), "") << key;
  // The mid-sentence periods of Dra., Av. and pág. are consumed while the comma after Brasil
  // stays; Words collapses the blanks before comparing.
  EXPECT_EQ(Cp1252ToUtf8(Words(PreprocessText(Utf8ToCp1252("A Dra. Ana mora na Av. Brasil, pág. 3")))),
            "A doutora Ana mora na avenida Brasil, página três");
  ClearAbbreviations();
}

}  // namespace
}  // namespace falare
