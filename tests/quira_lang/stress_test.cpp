// Stress position: written accent first, then the endings.
#include "speech/quira/stress.h"

#include <gtest/gtest.h>

#include <ostream>

#include "platform/text.h"
#include "tests/quira_lang/case_names.h"

namespace falare {
namespace {

struct StressCase {
  const char* word;  // UTF-8
  int position;
};

void PrintTo(const StressCase& c, std::ostream* os) { *os << quira_test::Quoted(c.word) << " stressed at " << c.position; }

class StressTest : public ::testing::TestWithParam<StressCase> {};

TEST_P(StressTest, FindsTheStressedVowel) {
  EXPECT_EQ(FindStressPosition(Utf8ToCp1252(GetParam().word)), GetParam().position)
      << "word: " << GetParam().word;
}

const StressCase kStressCases[] = {
    StressCase{"casa", 2}, StressCase{"casas", 2}, StressCase{"falam", 2},
    StressCase{"papel", 4}, StressCase{"jardim", 5}, StressCase{"aqui", 4},
    StressCase{"segue", 2}, StressCase{"continua", 7}, StressCase{"dia", 2},
    StressCase{"café", 4}, StressCase{"fui", 2}, StressCase{"pais", 2},
    StressCase{"CASA", 2}, StressCase{"tatu", 4}, StressCase{"ação", 3},
    StressCase{"lâmpada", 2}, StressCase{"bcdfg", 0}, StressCase{"", 0},
    StressCase{"quase", 3}, StressCase{"bombons", 5}, StressCase{"jardins", 5},
    // A plural in -ns keeps the stress of its singular in -m.
    StressCase{"homem", 2}, StressCase{"homens", 2},
    StressCase{"viagens", 3},
    // an acute or circumflex wins over a tilde in the same word; a tilde alone decides
    StressCase{"órgão", 1}, StressCase{"sótão", 2}, StressCase{"bênção", 2},
    StressCase{"órfãos", 1}, StressCase{"irmão", 4}, StressCase{"põe", 2},
    // A glide between vowels: the vowel before it is stressed.
    StressCase{"maio", 2}, StressCase{"praia", 3}, StressCase{"meio", 2},
    StressCase{"ideia", 3}, StressCase{"água", 1}, StressCase{"tua", 2}
};

INSTANTIATE_TEST_SUITE_P(Endings, StressTest, ::testing::ValuesIn(kStressCases),
                         quira_test::NamesFromText(kStressCases, [](const StressCase& c) { return Utf8ToCp1252(c.word); }));

}  // namespace
}  // namespace falare
