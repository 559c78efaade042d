// The engine from text to samples, with the real synthesizer and the Debian br4 voice, on small
// hand-made rules (so that these tests do not depend on the shipped rules' details).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fixture.h"
#include "platform/mbrola.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "speech/engines/wave_output.h"
#include "speech/quira/diphone_probe.h"
#include "speech/quira/quira.h"
#include "speech/quira/synthesis.h"

namespace falare {
namespace {

// Each line maps one letter to one phoneme. The two lines with % give r2 and s2 for an r or s that
// closes a word, which FinalR2AndS2LinkToTheNextVowel relies on. The text is UTF-8 here and is
// turned into Windows-1252 when SetUp writes it.
const char* kRules =
    "; one sound per letter, r and s closing a word\n"
    "(R)%=r2\n(S)%=s2\n(A)=a\n(E)=e\n(I)=i\n(O)=o\n(U)=u\n(R)=r\n(S)=s\n(M)=m\n(Z)=z\n"
    "(L)=l\n(V)=v\n(D)=d\n(T)=t\n(B)=b\n(C)=k\n(P)=p\n(N)=n\n(F)=f\n(G)=g\n(J)=j\n(Á)=a\n";

// Uses hand-made rules, an empty exception list and one abbreviation, all written into the suite's
// directory. Prosody comes from the source tree, and the diphone list is the one the base fixture
// probed.
class EngineTest : public test::ProbedVoiceTest {
 protected:
  void SetUp() override {
    ProbedVoiceTest::SetUp();
    // When the base skipped or failed, data may be null, so writing the files must not be reached.
    if (Stopped()) return;
    files = {data->Write("portug.nrl", Utf8ToCp1252(kRules)), data->Write("portug.exc", ""),
             data->Write("portug.abr", "SR=senhor\n"), test::SourceData("portug.pro"),
             data->path() + "/portug.dfn"};
  }
  // The output file has to be set before QuiraOpen. An empty name opens without a file, as the
  // last step of BrokenDataFilesGiveTheirTextAndAFalseOpen uses.
  bool Open(const std::string& output) {
    QuiraSetOutputFile(output);
    return QuiraOpen("br4", files[0], files[1], files[2], files[3], files[4]);
  }
  static std::string ReadAll(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Reads four bytes little-endian, starting from the highest. For example, bytes 80 3E 00 00 give
  // 0x3E80 = 16000.
  static std::uint32_t U32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
  }
  // Keeps only phoneme lines: it drops empty, ';' and '_' lines, strips a leading '>' and joins
  // the rest with spaces. For example, {"_ 50", "m", ">a"} gives "m a".
  static std::string PhonemeText(const std::vector<std::string>& list) {
    std::string out;
    for (const std::string& l : list) {
      if (l.empty() || l[0] == ';' || l[0] == '_') continue;
      out += (out.empty() ? "" : " ") + (l[0] == '>' ? l.substr(1) : l);
    }
    return out;
  }

  std::vector<std::string> files;
};

// The newlines around each pair make the search match a whole line only. This keeps "r-_" from
// being found inside "r2-_".
TEST_F(EngineTest, ProbedDiphoneListMatchesTheVoice) {
  std::string list = ReadAll(data->path() + "/portug.dfn");
  for (const char* present : {"\nb-a\n", "\n_-a\n", "\na-_\n", "\nr2-_\n", "\n@-m2\n"})
    EXPECT_NE(list.find(present), std::string::npos) << present;
  for (const char* absent : {"\nb-d\n", "\nen-y\n", "\nan-nh\n", "\nr-_\n"})
    EXPECT_EQ(list.find(absent), std::string::npos) << absent;
}

TEST_F(EngineTest, FinalR2AndS2LinkToTheNextVowel) {
  ASSERT_TRUE(QuiraLoadData(files[0], files[1], files[2], files[3], files[4]));
  struct Case {
    const char* text;
    const char* phonemes;
  } cases[] = {
      {"mar azul", "m a r a z u l"},
      {"mas azul", "m a z a z u l"},
      {"mar verde", "m a r2 v e r d e"},
      {"mas, azul", "m a s2 a z u l"},
      {"mar alto", "m a r a l t o"},  // a stressed first vowel links too
  };
  for (const Case& c : cases)
    EXPECT_EQ(PhonemeText(QuiraTextToPhonemes(c.text)), c.phonemes) << c.text;
}

// A case's file is its index into files. Its message says whether a message box is expected as
// well as the error text. The broken prosody file has a line "a 80" with no '='.
TEST_F(EngineTest, BrokenDataFilesGiveTheirTextAndAFalseOpen) {
  test::DataDir bad;
  std::string brokenPro = bad.Write("broken.pro", "[DURAÇÃO]\na 80\n[CHAVES]\n[PROSÓDIA]\n"_w);
  struct Case {
    int file;
    std::string replacement;
    std::string text;
    bool message;
  } cases[] = {
      {0, bad.path() + "/none.nrl", "Erro na base de dados de português", false},
      {1, bad.path() + "/none.exc", "Erro na base de dados de português", false},
      {2, bad.path() + "/none.abr", "Erro no arquivo de abreviaturas", false},
      {3, brokenPro, "Erro no arquivo de prosódia", true},
      {3, bad.path() + "/none.pro", "Erro no arquivo de prosódia", true},
      {4, bad.path() + "/none.dfn", "Erro no arquivo de prosódia", false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> f = files;
    f[c.file] = c.replacement;
    messages.clear();
    EXPECT_FALSE(QuiraOpen("br4", f[0], f[1], f[2], f[3], f[4])) << c.replacement;
    EXPECT_EQ(Cp1252ToUtf8(QuiraLastError()), c.text);
    EXPECT_EQ(!messages.empty(), c.message) << c.replacement;
    // Closing after each refused open lets the next case start from a closed engine. The final
    // Open("") shows that the good files still open after all these failures.
    QuiraClose();
  }
  EXPECT_TRUE(Open(""));
}

// The failure kind tells a missing voice apart from an output file that cannot be created.
TEST_F(EngineTest, UnknownVoiceOrUncreatableFileFailsTheOpen) {
  EXPECT_FALSE(QuiraOpen("/nao/existe/br4", files[0], files[1], files[2], files[3], files[4]));
  EXPECT_EQ(QuiraLastFailure(), QuiraFailure::VoiceDatabase);
  EXPECT_FALSE(Open("/nao/existe/saida.wav"));
  EXPECT_EQ(QuiraLastFailure(), QuiraFailure::OutputFile);
}

TEST_F(EngineTest, FileModeWritesOneValidWaveAcrossCalls) {
  test::DataDir out;
  const std::string one = out.path() + "/one.wav", two = out.path() + "/two.wav";
  ASSERT_TRUE(Open(one));
  EXPECT_TRUE(QuiraSpeak("bom dia, tudo bem?"));
  // Blank text still counts as success, and nothing is left speaking afterwards.
  EXPECT_TRUE(QuiraSpeak(" \t\r\n"));  // blank: nothing is sent
  EXPECT_FALSE(QuiraSpeaking());
  QuiraStop();
  QuiraClose();
  ASSERT_TRUE(Open(two));
  WaveFaster = true;
  WaveCutPeriods = true;
  EXPECT_TRUE(QuiraSpeak("bom dia, tudo bem?"));
  // The two flags are still set after speaking. They are cleared by hand so that the next sentence
  // and later tests run without them.
  EXPECT_TRUE(WaveFaster);
  EXPECT_TRUE(WaveCutPeriods);
  WaveFaster = false;
  WaveCutPeriods = false;
  EXPECT_TRUE(QuiraSpeak("bom dia, tudo bem?"));
  QuiraClose();

  std::string a = ReadAll(one), b = ReadAll(two);
  for (const std::string* w : {&a, &b}) {
    ASSERT_GT(w->size(), 44u);
    EXPECT_EQ(w->substr(0, 4), "RIFF");
    EXPECT_EQ(w->substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(U32(*w, 4), w->size() - 8);
    // At 16000 samples per second with 2-byte samples, the byte rate is 32000. The field at 32
    // holds block align and bits per sample read as one value.
    EXPECT_EQ(U32(*w, 24), 16000u);
    EXPECT_EQ(U32(*w, 28), 32000u);
    EXPECT_EQ(U32(*w, 32), 16u << 16 | 2u);  // block align 2, 16 bits
    EXPECT_EQ(w->substr(36, 4), "data");
    EXPECT_EQ(U32(*w, 40), w->size() - 44);
  }
  // About a second of speech per sentence; the second file holds two of them.
  EXPECT_GT(a.size() - 44, 16000u * 2 / 2);
  EXPECT_LT(a.size() - 44, 16000u * 2 * 5);
  // The second file holds the same sentence twice, once with both flags and once without. A ratio
  // near 2 means the flagged sentence came out about as long as the plain one.
  EXPECT_NEAR(static_cast<double>(b.size() - 44) / (a.size() - 44), 2.0, 0.1);
}

TEST_F(EngineTest, SynthesizerThatDiesIsReportedAndTheNextTextRecovers) {
  test::DataDir out;
  ASSERT_TRUE(Open(out.path() + "/x.wav"));
  // Killing and stopping a process only applies when the synthesizer runs as a child program.
  if (!platform::MbrolaUsesProgram()) GTEST_SKIP() << "the library is in use";
  // Killed while lines are being sent: the text fails.
  int pid = platform::MbrolaChildPid();
  ASSERT_GT(pid, 0);
  std::vector<std::string> lines = {"_ 50 50 220", "m 70 50 220", "a 90 50 230"};
  for (int i = 0; i < 3; ++i) ASSERT_EQ(platform::write_MBR(lines[i].c_str()), 0);
  kill(pid, SIGKILL);
  std::vector<std::string> rest = {"r2 60", "_ 50 50 200"};
  std::int16_t buf[16000];
  // Results are ignored here because the child is already dead. The read loop drains until nothing
  // more comes.
  for (const std::string& l : rest) platform::write_MBR(l.c_str());
  platform::flush_MBR();
  while (platform::read_MBR(buf, 16000) > 0) {
  }
  EXPECT_NE(platform::lastError_MBR(), 0);
  EXPECT_TRUE(QuiraSpeak("mar azul"));
  // The next text succeeds because a new child was started, which shows as a different pid.
  EXPECT_NE(platform::MbrolaChildPid(), pid);

  // A line the synthesizer cannot read is reported; the rest of the text is still spoken.
  std::FILE* sink = std::tmpfile();
  ASSERT_NE(sink, nullptr);
  // "a 100 x" cannot be read, so the call returns false. The lines around it are still synthesized
  // into the sink.
  EXPECT_FALSE(SynthesizeLines({"_ 50 50 220", "a 100 x", "m 70 50 220", "a 90 50 230", "_ 50"},
                               sink));
  EXPECT_GT(std::ftell(sink), 0);  // the lines after the failure were still spoken
  std::fclose(sink);
  EXPECT_TRUE(QuiraSpeak("mar azul"));

  // Killed between two texts: the next one starts it again.
  kill(platform::MbrolaChildPid(), SIGKILL);
  EXPECT_TRUE(QuiraSpeak("mar azul"));

  // A child that stops answering is given up after the stall time and replaced.
  platform::SetMbrolaStallTimeout(300);
  pid = platform::MbrolaChildPid();
  // SIGSTOP leaves the child alive but silent, so only the stall time can detect it.
  kill(pid, SIGSTOP);
  EXPECT_TRUE(QuiraSpeak("mar azul"));
  EXPECT_NE(platform::MbrolaChildPid(), pid);
  // The short stall time is cleared so it does not carry into later tests.
  platform::SetMbrolaStallTimeout(0);
}

}  // namespace
}  // namespace falare
