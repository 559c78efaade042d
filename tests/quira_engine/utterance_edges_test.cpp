// SPDX-License-Identifier: GPL-3.0-or-later
// The edges of an utterance: a short silence before the first phoneme (its first sound comes
// at once) and after the last (its last diphone whole), while the pauses of the text's
// punctuation stay as long as the prosody file says.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "shipped_voice.h"
#include "speech/quira/quira.h"

namespace falare {
namespace {

class UtteranceEdgesTest : public test::ShippedVoiceTest {};

// The silences of a list of lines, in order, in milliseconds.
std::vector<long> Silences(const std::vector<std::string>& lines) {
  std::vector<long> out;
  for (const std::string& l : lines)
    if (l.size() > 2 && l[0] == '_' && l[1] == ' ') out.push_back(std::strtol(l.c_str() + 2, nullptr, 10));
  return out;
}

TEST_F(UtteranceEdgesTest, OnlyTheEdgeSilencesAreShort) {
  ASSERT_TRUE(LoadData());
  struct Case {
    const char* text;
    std::vector<long> silences;  // the pauses of the prosody file between the two edges
  };
  const Case cases[] = {
      {"Volume", {}},
      {"Volume.", {}},
      {"a", {}},
      {"Olá, mundo.", {150}},
      {"Olá, mundo. Tudo bem?", {150, 230, 120}},  // comma; period and the next phrase's start
      {"Sim! Não...", {230, 120}},
      {"(entrada)", {}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> lines = Lines(c.text);
    const std::vector<long> s = Silences(lines);
    ASSERT_GE(s.size(), 2u) << c.text;
    EXPECT_EQ(s.front(), 20) << c.text;
    EXPECT_EQ(s.back(), 20) << c.text;
    EXPECT_EQ(std::vector<long>(s.begin() + 1, s.end() - 1), c.silences) << c.text;
    // Nothing but the word comments before the first silence.
    for (const std::string& l : lines) {
      if (l.size() > 1 && l[0] == '_') break;
      EXPECT_TRUE(l.empty() || l[0] == ';') << c.text << ": " << l;
    }
  }
}

TEST_F(UtteranceEdgesTest, EdgeSilencesDoNotFollowTheSpeed) {
  ASSERT_TRUE(LoadData());
  QuiraSetFactors(1.0, 0.6);
  const std::vector<long> s = Silences(Lines("Olá, mundo."));
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0], 20);
  EXPECT_EQ(s[1], 90);  // the comma's 150 ms at the faster speed
  EXPECT_EQ(s[2], 20);
}

// Live speech starts at once: the first sample above 1/64 of full scale comes within a few
// tens of milliseconds of the start of the output, and the sound fades out whole before the
// output ends, a little after it.
TEST_F(UtteranceEdgesTest, FirstSoundComesAtOnceAndTheLastIsWhole) {
  constexpr int kAudible = 32768 / 64;
  constexpr long kRate = 16000;
  struct Case {
    const char* text;
    long firstMs;  // at most
  };
  const Case cases[] = {
      {"Volume", 40},
      {"a", 40},
      {"Entrada de linha", 40},
      {"Alto-falantes, volume de 75 por cento, mudo desligado.", 40},
      {"sim", 40},
      {"fechar", 40},
  };
  for (const Case& c : cases) {
    test::DataDir out;
    const std::string wav = out.path() + "/x.wav";
    ASSERT_TRUE(Open(wav)) << c.text;
    ASSERT_TRUE(QuiraSpeak(QuiraInputText(c.text))) << c.text;
    QuiraClose();
    const std::vector<std::int16_t> s = Samples(wav);
    ASSERT_GT(s.size(), static_cast<std::size_t>(kRate / 20)) << c.text;
    std::size_t first = 0, last = s.size();
    while (first < s.size() && std::abs(s[first]) <= kAudible) ++first;
    while (last > first && std::abs(s[last - 1]) <= kAudible) --last;
    ASSERT_LT(first, s.size()) << c.text << ": no sound";
    EXPECT_LE(static_cast<long>(first) * 1000 / kRate, c.firstMs) << c.text;
    const long tailMs = static_cast<long>(s.size() - last) * 1000 / kRate;
    EXPECT_GE(tailMs, 5) << c.text << ": the sound is cut at the end";
    EXPECT_LE(tailMs, 40) << c.text << ": the end waits in silence";
  }
}

}  // namespace
}  // namespace falare
