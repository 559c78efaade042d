// The names given to table cases: ASCII, stable, unique within a table.
#include "tests/quira_lang/case_names.h"

#include <gtest/gtest.h>

#include "platform/text.h"

namespace falare::quira_test {
namespace {

// Each text is converted from UTF-8 to Windows-1252 first, so accents reach AsciiLetter as single
// bytes; "× ÷" becomes D7 20 F7, none of them a letter, hence the hex name.
TEST(CaseNamesTest, TextsBecomeAsciiNames) {
  struct Case {
    const char* text;  // UTF-8
    const char* name;
  } cases[] = {
      {"casa", "casa"},           {"não", "nao"},
      {"AÇÃO", "ACAO"},           {"lições", "licoes"},
      {"cinqüenta", "cinquenta"}, {"1º 2ª", "1o_2a"},
      {"Œuvre ß", "OEuvre_ss"},   {"sim - não", "sim_nao"},
      {"-5", "_5"},               {"linha\tnova\r\n", "linha_nova_"},
      {"?", "x3F"},               {"\x01", "x01"},
      {"", "empty"},              {"× ÷", "xD720F7"},
  };
  for (const auto& c : cases) EXPECT_EQ(TestNameOf(Utf8ToCp1252(c.text)), c.name) << c.text;
}

// The trailing "a" gives every text a letter, so each of the 256 bytes goes through the letter
// path, never the hex one, and must map to letters, digits or "_".
TEST(CaseNamesTest, NamesAreValidForGoogleTest) {
  for (int c = 0; c < 256; ++c) {
    std::string name = TestNameOf(std::string(1, static_cast<char>(c)) + "a");
    for (char ch : name)
      EXPECT_TRUE((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_')
          << "byte " << c << " gives " << name;
  }
}

// The literal "avo_2" collides with the suffix already given to "avô", so it becomes "avo_2_2".
TEST(CaseNamesTest, RepeatedNamesGetASuffix) {
  std::vector<std::string> texts;
  for (const char* t : {"avó", "avô", "avo", "avo_2", "casa"}) texts.push_back(Utf8ToCp1252(t));
  EXPECT_EQ(UniqueTestNames(texts),
            (std::vector<std::string>{"avo", "avo_2", "avo_3", "avo_2_2", "casa"}));
}

}  // namespace
}  // namespace falare::quira_test
