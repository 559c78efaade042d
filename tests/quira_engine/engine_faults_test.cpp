// Faults of the engine's file output and data files: a second open in file mode finishes the
// earlier WAV file; a WAV file never passes what its 32-bit sizes can say; negative durations
// in the prosody file are refused with their line; a voice in a folder with Portuguese letters
// opens. Real synthesizer and the Debian br4 voice.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fixture.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "speech/quira/diphone_probe.h"
#include "speech/quira/prosody.h"
#include "speech/quira/quira.h"
#include "speech/quira/synthesis.h"

namespace falare {
namespace {

namespace fs = std::filesystem;

class EngineFaultsTest : public test::ProbedVoiceTest {
 protected:
  void SetUp() override {
    ProbedVoiceTest::SetUp();
    if (Stopped()) return;
    files = {test::SourceData("portug.nrl"), test::SourceData("portug.exc"),
             test::SourceData("portug.abr"), test::SourceData("portug.pro"),
             data->path() + "/portug.dfn"};
  }
  bool Open(const std::string& output, const std::string& voice = kVoice) {
    QuiraSetOutputFile(output);
    return QuiraOpen(voice, files[0], files[1], files[2], files[3], files[4]);
  }
  // The two sizes of a WAV header and the file's size.
  struct Sizes {
    std::uint64_t riff = 0, data = 0, file = 0;
  };
  static Sizes ReadSizes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    unsigned char h[44] = {};
    in.read(reinterpret_cast<char*>(h), sizeof h);
    auto u32 = [&](int at) {
      return std::uint64_t{h[at]} | std::uint64_t{h[at + 1]} << 8 |
             std::uint64_t{h[at + 2]} << 16 | std::uint64_t{h[at + 3]} << 24;
    };
    return {u32(4), u32(40), fs::file_size(name)};
  }

  static inline const std::string kVoice = "/usr/share/mbrola/br4/br4";
  std::vector<std::string> files;
};

TEST_F(EngineFaultsTest, ASecondOpenFinishesTheEarlierWaveFile) {
  test::DataDir out;
  const std::string first = out.path() + "/primeiro.wav", second = out.path() + "/segundo.wav";
  ASSERT_TRUE(Open(first));
  ASSERT_TRUE(QuiraSpeak("bom dia a todos"));
  ASSERT_TRUE(Open(second));  // no close in between
  ASSERT_TRUE(QuiraSpeak("boa noite a todos"));
  QuiraClose();
  for (const std::string& name : {first, second}) {
    Sizes s = ReadSizes(name);
    EXPECT_GT(s.data, 16000u) << name;  // some half a second of speech at least
    EXPECT_EQ(s.data, s.file - 44) << name;
    EXPECT_EQ(s.riff, s.data + 36) << name;
  }
}

TEST_F(EngineFaultsTest, AWaveFileNeverPassesWhatItsSizesCanSay) {
  test::DataDir out;
  const std::string name = out.path() + "/grande.wav";
  const std::uint64_t limit = 44 + kMaxWaveData;
  ASSERT_TRUE(Open(name));
  // The file is made to hold almost 4 GB already (a sparse file: nothing is written to disk).
  // A sentence with room for it is written whole.
  fs::resize_file(name, limit - 1000000);
  EXPECT_TRUE(QuiraSpeak("bom dia a todos"));
  EXPECT_FALSE(SynthesisReachedWaveLimit());
  const std::uint64_t afterFirst = fs::file_size(name);
  EXPECT_GT(afterFirst, limit - 1000000 + 16000);
  // Then one without room: the samples up to the limit are kept, the rest refused.
  fs::resize_file(name, limit - 1000);
  EXPECT_FALSE(QuiraSpeak("bom dia, tudo bem com você?"));
  EXPECT_TRUE(SynthesisReachedWaveLimit());
  EXPECT_EQ(fs::file_size(name), limit);
  EXPECT_FALSE(QuiraSpeak("mais um pouco"));  // a full file takes nothing more
  EXPECT_EQ(fs::file_size(name), limit);
  QuiraClose();
  Sizes s = ReadSizes(name);
  EXPECT_EQ(s.file, limit);
  EXPECT_EQ(s.data, kMaxWaveData);
  EXPECT_EQ(s.riff, s.data + 36);
  EXPECT_LE(s.riff, 0xFFFFFFFFu);
}

TEST_F(EngineFaultsTest, NegativeDurationsAreRefusedWithTheirLine) {
  test::DataDir dir;
  struct Case {
    const char* content;  // UTF-8
    bool loads;
    const char* line;  // the line number the message names, when refused
  } cases[] = {
      {"[DURAÇÃO]\na=80\ne=-40\n[CHAVES]\n[PROSÓDIA]\nHERTZ=200\n", false, "linha 3"},
      {"; durações\n\n[DURAÇÃO]\n; vogais\na=80\nr2 = -1\n[CHAVES]\n[PROSÓDIA]\n", false,
       "linha 6"},
      {"[DURAÇÃO]\na=80\ne=0\n[CHAVES]\n[PROSÓDIA]\n", true, ""},
  };
  for (const Case& c : cases) {
    messages.clear();
    std::string file = dir.Write("p.pro", Utf8ToCp1252(c.content));
    EXPECT_EQ(LoadProsody(file), c.loads) << c.content;
    if (c.loads) {
      EXPECT_TRUE(messages.empty()) << c.content;
      continue;
    }
    ASSERT_EQ(messages.size(), 1u) << c.content;
    EXPECT_NE(messages[0].find(c.line), std::string::npos) << Cp1252ToUtf8(messages[0]);
    EXPECT_NE(messages[0].find('-'), std::string::npos) << Cp1252ToUtf8(messages[0]);
    // The engine refuses to open with it.
    std::vector<std::string> f = files;
    f[3] = file;
    QuiraSetOutputFile("");
    EXPECT_FALSE(QuiraOpen(kVoice, f[0], f[1], f[2], f[3], f[4]));
    EXPECT_EQ(Cp1252ToUtf8(QuiraLastError()), "Erro no arquivo de prosódia");
    QuiraClose();
  }
}

TEST_F(EngineFaultsTest, AVoiceInAFolderWithPortugueseLettersOpens) {
  test::DataDir dir;
  const std::string folder = dir.path() + "/vozes/jo\xC3\xA3o";  // "joão" in UTF-8
  fs::create_directories(folder);
  fs::create_symlink(kVoice, folder + "/br4");
  const std::string voice = folder + "/br4";
  // As the system names it, and as the suite's settings write it (Windows-1252).
  for (const std::string& name : {voice, Utf8ToCp1252(voice)}) {
    const std::string out = dir.path() + "/fala.wav";
    ASSERT_TRUE(Open(out, name)) << static_cast<int>(QuiraLastFailure());
    EXPECT_TRUE(QuiraSpeak("olá"_w));
    QuiraClose();
    EXPECT_GT(ReadSizes(out).data, 4000u);
  }
}

}  // namespace
}  // namespace falare
