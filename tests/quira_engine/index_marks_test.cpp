// SPDX-License-Identifier: GPL-3.0-or-later
// Index marks inside one text: each comes out once, in order, as a line of its own before the
// lines of the word it preceded, and the text sounds exactly as it does without them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/text.h"
#include "shipped_voice.h"
#include "speech/quira/quira.h"

namespace falare {
namespace {

class IndexMarksTest : public test::ShippedVoiceTest {};

constexpr std::string_view M = "\x1F";

std::string Without(std::string_view text, char c) {
  std::string out;
  for (char x : text)
    if (x != c) out.push_back(x);
  return out;
}

// For each mark line, the word of the first comment line after it ("" when none follows).
std::vector<std::string> WordsAfterMarks(const std::vector<std::string>& lines) {
  std::vector<std::string> words;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != kQuiraMarkLine) continue;
    std::string word;
    for (std::size_t j = i + 1; j < lines.size(); ++j) {
      const std::string& l = lines[j];
      if (l != kQuiraMarkLine && !l.empty() && l[0] == ';' && l.size() > 1) {
        word = Cp1252ToUtf8(l.substr(1));
        break;
      }
    }
    words.push_back(word);
  }
  return words;
}

struct MarkedText {
  std::string text;                // UTF-8, with mark bytes
  std::vector<std::string> words;  // the word read after each mark ("" for the end)
};

TEST_F(IndexMarksTest, MarkedTextGivesTheSameLinesWithEachMarkBeforeItsWord) {
  ASSERT_TRUE(LoadData());
  const std::string m(M);
  const MarkedText cases[] = {
      // As a screen reader sends it: a mark before every word.
      {m + "Cancelar " + m + "botão " + m + "de " + m + "apertar.",
       {"Cancelar", "botão", "de", "apertar"}},
      {m + "Olá, " + m + "mundo. " + m + "Tudo " + m + "bem?", {"Olá", "mundo", "Tudo", "bem"}},
      // Numbers and abbreviations become several words: the mark goes before the first.
      {m + "Volume " + m + "75 " + m + "por " + m + "cento", {"Volume", "setenta", "por", "cento"}},
      {m + "Faltam " + m + "2 " + m + "dias", {"Faltam", "dois", "dias"}},
      {m + "Sr. " + m + "Silva " + m + "chegou", {"senhor", "Silva", "chegou"}},
      {m + "Alto-falantes " + m + "ligados", {"Alto", "ligados"}},
      {"Alto-" + m + "falantes", {"falantes"}},
      // Inside a reading of several words (an amount of money): after it, order kept.
      {m + "Custa " + m + "R$ " + m + "25,90 " + m + "hoje", {"Custa", "vinte", "hoje", "hoje"}},
      // At the end, and several in a row.
      {"Volume" + m, {""}},
      {m + m + "Volume " + m, {"Volume", "Volume", ""}},
      {"Volume. " + m + m, {"", ""}},
  };
  for (const MarkedText& c : cases) {
    const std::string plain = Without(c.text, kQuiraMark);
    const std::vector<std::string> marked = Lines(c.text);
    std::vector<std::string> withoutMarks;
    for (const std::string& l : marked)
      if (l != kQuiraMarkLine) withoutMarks.push_back(l);
    EXPECT_EQ(withoutMarks, Lines(plain)) << plain;
    EXPECT_EQ(WordsAfterMarks(marked), c.words) << plain;
    // A mark before the first word comes before every line; one after the last word, after
    // every line.
    if (c.text.rfind(m, 0) == 0) EXPECT_EQ(marked.front(), kQuiraMarkLine) << plain;
    if (c.text.back() == kQuiraMark) EXPECT_EQ(marked.back(), kQuiraMarkLine) << plain;
  }
}

// Texts made of the readings most likely to move words around (amounts, dates, times, Roman
// numerals, abbreviations, acronyms, signs), with marks between and inside them: a fixed
// sequence of choices, the same on every run.
TEST_F(IndexMarksTest, MarksAnywhereKeepTheLinesOfTheTextWithoutThem) {
  ASSERT_TRUE(LoadData());
  const std::vector<std::string> pieces = {
      "R$ 25,90",  "15/11/2024", "10h30",    "a II Guerra", "Sr.",  "Dra. Ana", "1°",
      "50%",       "3x1",        "-5°C",     "e-mail",      "BR-116", "IBGE",  "...",
      "Olá,",      "tudo bem?",  "Sim!",     "(entrada)",   "2 mil pessoas", "3,14",
      "alto-falantes", "â" "aspas" "â", "a.b", "km", "—", "x",
  };
  std::uint32_t state = 12345;
  auto next = [&state](std::uint32_t n) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % n;
  };
  for (int round = 0; round < 300; ++round) {
    std::string text;
    std::size_t marks = 0;
    const std::uint32_t count = 1 + next(6);
    for (std::uint32_t k = 0; k < count; ++k) {
      if (!text.empty()) text += ' ';
      std::string piece = pieces[next(static_cast<std::uint32_t>(pieces.size()))];
      // A mark before the piece, or inside it (not inside a UTF-8 sequence), or none.
      const std::uint32_t where = next(4);
      if (where == 1) {
        piece.insert(0, 1, kQuiraMark);
        ++marks;
      } else if (where == 2) {
        std::size_t at = next(static_cast<std::uint32_t>(piece.size() + 1));
        while (at < piece.size() && (static_cast<unsigned char>(piece[at]) & 0xC0) == 0x80) ++at;
        piece.insert(at, 1, kQuiraMark);
        ++marks;
      }
      text += piece;
    }
    if (next(3) == 0) {
      text += kQuiraMark;
      ++marks;
    }
    const std::string plain = Without(text, kQuiraMark);
    const std::vector<std::string> marked = Lines(text);
    std::vector<std::string> withoutMarks;
    std::size_t found = 0;
    for (const std::string& l : marked) {
      if (l == kQuiraMarkLine)
        ++found;
      else
        withoutMarks.push_back(l);
    }
    ASSERT_EQ(found, marks) << plain;
    ASSERT_EQ(withoutMarks, Lines(plain)) << plain;
  }
}

TEST_F(IndexMarksTest, AMarkedTextSoundsTheSame) {
  const std::string m(M);
  const std::string plain = "Cancelar botão de apertar, 2 itens.";
  const std::string marked =
      m + "Cancelar " + m + "botão " + m + "de " + m + "apertar, " + m + "2 " + m + "itens.";
  test::DataDir out;
  std::vector<std::int16_t> sound[2];
  for (int k = 0; k < 2; ++k) {
    const std::string wav = out.path() + "/" + std::to_string(k) + ".wav";
    ASSERT_TRUE(Open(wav));
    ASSERT_TRUE(QuiraSpeak(QuiraInputText(k == 0 ? plain : marked)));
    QuiraClose();
    sound[k] = Samples(wav);
  }
  ASSERT_GT(sound[0].size(), 16000u);
  EXPECT_TRUE(sound[0] == sound[1]) << sound[0].size() << " and " << sound[1].size() << " samples";
}

TEST_F(IndexMarksTest, PauseAfterASignIsTheProsodyFilesAtTheCurrentSpeed) {
  ASSERT_TRUE(LoadData());
  struct Case {
    char sign;
    int ms;
  };
  const Case cases[] = {{'.', 230}, {',', 150}, {'?', 230}, {'!', 230}, {';', 210},
                        {':', 200}, {' ', 120}, {'a', 0},   {'\0', 0}};
  for (const Case& c : cases) EXPECT_EQ(QuiraPauseAfter(c.sign), c.ms) << c.sign;
  QuiraSetFactors(1.0, 0.6);
  EXPECT_EQ(QuiraPauseAfter(','), 90);
  EXPECT_EQ(QuiraPauseAfter('.'), 138);
}

}  // namespace
}  // namespace falare
