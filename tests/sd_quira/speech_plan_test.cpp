// SPDX-License-Identifier: GPL-3.0-or-later
// The module's synthesis plan on Quira's real data files: pieces joined sound as the whole text
// does, marks sit between the words they separate, breaks are silences, and long texts are cut
// into bounded pieces.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "speech/quira/preprocess.h"
#include "speech/quira/quira.h"
#include "speech/quira/timing.h"
#include "tools/sd_quira/speech_plan.h"

namespace {

using falare::sdquira::Piece;
using falare::sdquira::PlannedMark;
using falare::sdquira::Segment;
using falare::sdquira::SpeechPlan;
using falare::sdquira::PhonemeLineMs;
using falare::IsSilenceLine;

// Quira's data is loaded once for the whole suite. Every test in it skips when loading failed.
class SpeechPlanTest : public ::testing::Test {
 protected:
  // Both factors are set to 1.0 before any test. The plans and the Whole renderings they are
  // compared with are then made under the same factors.
  static void SetUpTestSuite() {
    const std::string q = std::string(FALARE_BINARY_DIR) + "/share/falare/quira/";
    loaded_ = falare::QuiraLoadData(q + "portug.nrl", q + "portug.exc", q + "portug.abr",
                                    q + "portug.pro", q + "portug.dfn");
    falare::QuiraSetFactors(1.0, 1.0);
  }
  void SetUp() override {
    if (!loaded_) GTEST_SKIP() << "Quira's data files are not built";
  }
  static bool loaded_;
};
// A static data member declared in a class still needs one definition outside it.
bool SpeechPlanTest::loaded_ = false;

// Drains a plan: Next fills `p` and returns false once no piece is left. The defaults are 600
// bytes a piece and a 2400-byte bound.
std::vector<Piece> AllPieces(const std::vector<Segment>& segments, std::size_t pieceBytes = 600,
                             std::size_t longest = 2400) {
  SpeechPlan plan(segments, pieceBytes, longest);
  std::vector<Piece> pieces;
  Piece p;
  while (plan.Next(p)) pieces.push_back(p);
  return pieces;
}

// What is heard of phoneme lines: every sound line as it is, and each run of silence as one
// total ("_ 350"), comments left out.
std::vector<std::string> Heard(const std::vector<std::string>& lines) {
  // Runs of silence are summed, so two renderings that split a pause into different lines still
  // compare equal. For example, "_ 120" followed by "_ 230" gives "_ 350".
  std::vector<std::string> out;
  double silence = 0;
  for (const std::string& l : lines) {
    const double ms = PhonemeLineMs(l);
    // A negative duration marks a line that is not a phoneme line, such as a ";word" comment or an
    // empty line. It is left out.
    if (ms < 0) continue;
    if (IsSilenceLine(l)) {
      silence += ms;
      continue;
    }
    // A pending silence is emitted before the sound that ends it, which keeps its place in the
    // order.
    if (silence > 0) out.push_back("_ " + std::to_string(std::lround(silence)));
    silence = 0;
    out.push_back(l);
  }
  if (silence > 0) out.push_back("_ " + std::to_string(std::lround(silence)));
  return out;
}

// The sound lines alone, the total of the silences, and where the last sound ends (samples).
std::vector<std::string> Sounds(const std::vector<std::string>& lines) {
  // Only sound lines count here. Silences and non-phoneme lines are dropped.
  std::vector<std::string> out;
  for (const std::string& l : lines)
    if (PhonemeLineMs(l) >= 0 && !IsSilenceLine(l)) out.push_back(l);
  return out;
}
double SilenceMs(const std::vector<std::string>& lines) {
  // Silence lines always carry a duration in the DurationsAndSilences table, so no check for a
  // negative value is made here.
  double ms = 0;
  for (const std::string& l : lines)
    if (IsSilenceLine(l)) ms += PhonemeLineMs(l);
  return ms;
}
std::uint64_t SoundEnd(const std::vector<std::string>& lines) {
  // At 16 samples per millisecond, lines "a 100" and "_ 50" give an end of 100 ms, so 1600
  // samples. The trailing silence is not counted.
  double ms = 0, end = 0;
  for (const std::string& l : lines) {
    const double d = PhonemeLineMs(l);
    if (d < 0) continue;
    ms += d;
    if (!IsSilenceLine(l)) end = ms;
  }
  return static_cast<std::uint64_t>(std::llround(end * 16));
}

std::vector<std::string> Whole(const std::string& text) {
  // The reference: the whole text rendered in one go, with no plan.
  return falare::QuiraTextToMbrolaLines(falare::QuiraInputText(text));
}

std::vector<std::string> Joined(const std::vector<Piece>& pieces) {
  // Concatenates the pieces' lines in piece order.
  std::vector<std::string> lines;
  for (const Piece& p : pieces) lines.insert(lines.end(), p.lines.begin(), p.lines.end());
  return lines;
}

std::string Sentences(int n) {
  // With a one-digit number a sentence is 58 bytes ("é" and "ú" take two each), and each one ends
  // in "! ".
  std::string text;
  for (int i = 0; i < n; ++i)
    text += "Esta é a frase número " + std::to_string(i + 1) + ", que fala de um texto comprido! ";
  return text;
}

TEST_F(SpeechPlanTest, PiecesSoundAsTheWholeText) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t pieceBytes;
    std::size_t expectPieces;
  };
  // The expected counts fit pieces that close at the first sentence end after pieceBytes. Four
  // 58-byte sentences pass 200, so 12 sentences make 3 pieces. A 10-byte bound cuts at every
  // sentence end. "Fim." joins the third sentence because the second piece stays under 100 bytes.
  const Case cases[] = {
      {"a short text is one piece", "Cancelar botão de apertar. Tudo bem?", 600, 1},
      {"cut after every sentence", Sentences(5), 10, 5},
      {"cut every few sentences", Sentences(12), 200, 3},
      {"questions and exclamations", "Vamos agora? Sim, vamos! Agora vamos juntos. Depois, não mais.", 4, 4},
      {"a short last sentence stays", Sentences(3) + "Fim.", 100, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Piece> pieces = AllPieces({{Segment::Text, c.text}}, c.pieceBytes);
    EXPECT_EQ(pieces.size(), c.expectPieces);
    EXPECT_EQ(Heard(Joined(pieces)), Heard(Whole(c.text)));
    std::uint64_t samples = 0;
    for (const Piece& p : pieces) {
      double ms = 0;
      for (const std::string& l : p.lines) ms += PhonemeLineMs(l);
      // Each piece reports its own length in samples, at 16 per millisecond of its lines.
      EXPECT_EQ(p.samples, static_cast<std::uint64_t>(std::llround(ms * 16)));
      samples += p.samples;
    }
    EXPECT_GT(samples, 0u);
  }
}

// The sample where each word of the unmarked rendering begins (its comment line ";word") and
// where the word before it ended.
struct WordSpan {
  // previousEnd is the sample where the last sound before the word's comment line ended. start is
  // the sample at that comment line, so any silence between words lies between the two.
  std::uint64_t previousEnd, start;
};
std::vector<WordSpan> WordStarts(const std::vector<std::string>& lines) {
  std::vector<WordSpan> words;
  double ms = 0, lastSoundEnd = 0;
  for (const std::string& l : lines) {
    // A word is a comment line whose second character is a letter. Other comment lines are not
    // words.
    if (l.size() > 1 && l[0] == ';' && std::isalpha(static_cast<unsigned char>(l[1])) != 0)
      words.push_back({static_cast<std::uint64_t>(std::llround(lastSoundEnd * 16)),
                       static_cast<std::uint64_t>(std::llround(ms * 16))});
    const double d = PhonemeLineMs(l);
    if (d < 0) continue;
    ms += d;
    if (!IsSilenceLine(l)) lastSoundEnd = ms;
  }
  return words;
}

// Each mark must fall between the end of the previous word's sound and the start of its own word,
// that is, inside the silence that separates them.
TEST_F(SpeechPlanTest, AMarkedTextIsOneUtteranceWithItsMarksBetweenTheWords) {
  // The daemon leaves out text that is only a blank, so a mark may follow a word directly.
  const std::vector<std::vector<std::string>> texts = {
      {"Cancelar ", "botão ", "de ", "apertar."},
      {"Volume ", "da ", "saída, ", "cinquenta ", "por ", "cento."},
      {"Abrir", "arquivo.", "Salvar", "como?"},
  };
  for (const auto& words : texts) {
    std::string plain;
    std::vector<Segment> segments;
    for (std::size_t i = 0; i < words.size(); ++i) {
      // A blank is added only where the previous word lacks one. This gives the text the daemon
      // would have sent without the marks.
      if (!plain.empty() && plain.back() != ' ') plain += ' ';
      plain += words[i];
      // A mark goes before each word, so mark i should sit just before word i.
      segments.push_back({Segment::Mark, "m" + std::to_string(i)});
      segments.push_back({Segment::Text, words[i]});
    }
    SCOPED_TRACE(plain);
    const std::vector<Piece> pieces = AllPieces(segments);
    // Marks cause no cut: the marked text stays one piece.
    ASSERT_EQ(pieces.size(), 1u);
    const Piece& piece = pieces[0];
    EXPECT_EQ(Heard(piece.lines), Heard(Whole(plain)));
    const std::vector<WordSpan> spans = WordStarts(Whole(plain));
    ASSERT_EQ(spans.size(), words.size());
    ASSERT_EQ(piece.marks.size(), words.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
      EXPECT_EQ(piece.marks[i].name, "m" + std::to_string(i));
      EXPECT_GE(piece.marks[i].sample, spans[i].previousEnd) << "mark " << i;
      EXPECT_LE(piece.marks[i].sample, spans[i].start) << "mark " << i;
    }
  }
}

TEST_F(SpeechPlanTest, MarksWithoutSpeechAreReachedAtTheEndInOrder) {
  const std::vector<Piece> pieces = AllPieces(
      {{Segment::Text, "Bom dia."}, {Segment::Mark, "a"}, {Segment::Mark, "b"}, {Segment::Text, "  "}});
  ASSERT_FALSE(pieces.empty());
  std::vector<PlannedMark> marks;
  for (const Piece& p : pieces) marks.insert(marks.end(), p.marks.begin(), p.marks.end());
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[0].name, "a");
  EXPECT_EQ(marks[1].name, "b");
  // After the last word is heard, within the sound of the message.
  const std::uint64_t soundEnd = SoundEnd(pieces[0].lines);
  for (const PlannedMark& m : marks) {
    EXPECT_GE(m.sample, soundEnd) << m.name;
    // Mark samples are compared with the last piece's own length, since positions are counted
    // within the piece that carries them.
    EXPECT_LE(m.sample, pieces.back().samples) << m.name;
  }
  EXPECT_LE(marks[0].sample, marks[1].sample);
  // A message of marks alone yields one piece with no lines, and its mark at sample 0.
  const std::vector<Piece> onlyMarks = AllPieces({{Segment::Mark, "so"}});
  ASSERT_EQ(onlyMarks.size(), 1u);
  EXPECT_TRUE(onlyMarks[0].lines.empty());
  // A PlannedMark is built sample first, then name.
  EXPECT_EQ(onlyMarks[0].marks, (std::vector<PlannedMark>{{0, "so"}}));
}

TEST_F(SpeechPlanTest, ABreakIsASilenceOfItsLength) {
  const std::vector<Segment> plain = {{Segment::Text, "Um dois três."}};
  const std::vector<Segment> broken = {
      {Segment::Text, "Um dois"}, {Segment::Break, "500"}, {Segment::Text, " três."}};
  const std::vector<Piece> a = AllPieces(plain), b = AllPieces(broken);
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  // A 500 ms break must add exactly 500 × 16 = 8000 samples to the same text.
  EXPECT_EQ(b[0].samples, a[0].samples + 500 * 16);
  // The same sounds, with 500 ms more silence.
  EXPECT_EQ(Sounds(b[0].lines), Sounds(a[0].lines));
  EXPECT_EQ(SilenceMs(b[0].lines), SilenceMs(a[0].lines) + 500);
  const std::vector<Piece> onlyBreak = AllPieces({{Segment::Break, "250"}});
  ASSERT_EQ(onlyBreak.size(), 1u);
  // A lone 250 ms break gives 4000 samples, made only of silence lines.
  EXPECT_EQ(onlyBreak[0].samples, 250u * 16);
  for (const std::string& l : onlyBreak[0].lines) EXPECT_TRUE(IsSilenceLine(l)) << l;
}

TEST_F(SpeechPlanTest, LongTextsComeInBoundedPieces) {
  struct Case {
    const char* name;
    std::string text;
  };
  std::string words;
  while (words.size() < 30000) words += "palavra sem ponto nenhum ";
  std::string lines;
  while (lines.size() < 30000) lines += "uma linha\n";
  // These texts offer no sentence end, only line ends, or no blank at all. The last one is a word
  // of five-byte "ção" groups, so pieces must be bounded even where a sentence end is never found.
  const Case cases[] = {
      {"sentences", Sentences(400)},
      {"no sentence end", words},
      {"line ends only", lines},
      {"one endless word", std::string(20000, 'a')},
      {"one endless accented word", [] {
         std::string s;
         while (s.size() < 20000) s += "ção";
         return s;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Piece> pieces = AllPieces({{Segment::Text, c.text}}, 600, 2400);
    // At least one piece per 2400 bytes, rounded down. The 20000 'a' give at least 8.
    EXPECT_GE(pieces.size(), c.text.size() / 2400);
    std::size_t total = 0;
    for (const Piece& p : pieces) {
      // 2400 bytes of text make at most a few thousand phoneme lines.
      EXPECT_LT(p.lines.size(), 4000u);
      total += p.lines.size();
    }
    // More lines than pieces in total, so the pieces are not all empty.
    EXPECT_GT(total, pieces.size());
  }
}

// DaemonMarkAhead stays true until the piece holding a mark whose name starts with "__spd_" has
// been made. It is still true after the first piece, so "__spd_1" belongs to the second piece, not
// the end of the first. "own" never counts, which gives the last two false values.
TEST_F(SpeechPlanTest, DaemonMarksAheadAreSeenUntilTheirPieceIsMade) {
  const std::vector<Segment> segments = {{Segment::Text, Sentences(1)},
                                         {Segment::Mark, "__spd_1"},
                                         {Segment::Text, Sentences(1)},
                                         {Segment::Mark, "own"},
                                         {Segment::Text, Sentences(1)}};
  SpeechPlan plan(segments, 10, 2400);
  Piece p;
  std::vector<bool> ahead = {plan.DaemonMarkAhead()};
  while (plan.Next(p)) ahead.push_back(plan.DaemonMarkAhead());
  EXPECT_EQ(ahead, (std::vector<bool>{true, true, false, false}));
  // This uses the constructor's default sizes. A plan whose only mark is not a daemon mark reports
  // false from the start.
  SpeechPlan none({{Segment::Mark, "own"}, {Segment::Text, "Oi."}});
  EXPECT_FALSE(none.DaemonMarkAhead());
}

TEST(SpeechPlanLines, DurationsAndSilences) {
  struct Case {
    const char* line;
    double ms;
    bool silence;
  };
  // The second field is the duration in ms, and any fields after it are ignored. Only a lone "_"
  // is silence, so "__" is a sound. A line with no parsable duration gives -1 and is never
  // silence.
  const Case cases[] = {
      {"a 101 80 248", 101, false}, {"_ 230 50 167", 230, true}, {"_ 120", 120, true},
      {"r2 48.5", 48.5, false},     {";Cancelar", -1, false},    {"", -1, false},
      {"#", -1, false},             {"a", -1, false},            {"a x", -1, false},
      {"__ 10", 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_DOUBLE_EQ(PhonemeLineMs(c.line), c.ms);
    EXPECT_EQ(IsSilenceLine(c.line), c.silence);
  }
}

}  // namespace
