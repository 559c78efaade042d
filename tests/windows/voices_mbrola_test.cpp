// The MBROLA binding on Windows, against the scripted "mbrola.dll" of tests/windows/mbrola_test_dll
// (its rules: a line NAME DURATION gives DURATION * 16 samples of value NAME[0] * 100, readable
// once the next line or a flush arrives; "zz" is unknown; "huge" and "neg" make read_MBR lie).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/mbrola.h"
#include "platform/windows/mbrola_dll.h"
#include "speech/quira/quira.h"
#include "speech/quira/synthesis.h"

namespace falare {
namespace {

namespace fs = std::filesystem;

std::string ExeDirectory() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  return fs::path(path).parent_path().string();
}

// Makes LoadLibrary("mbrola.dll") find the scripted library of the given build.
void UseTestLibrary(const char* variant) {
  ASSERT_TRUE(SetDllDirectoryA((ExeDirectory() + "\\mbrola_test_" + variant).c_str()));
}

std::string CallLog() {
  HMODULE h = GetModuleHandleA("mbrola.dll");
  if (!h) return "(not loaded)";
  using CallsFn = const char*(WINAPI*)();
  auto calls = reinterpret_cast<CallsFn>(reinterpret_cast<void*>(GetProcAddress(h, "falare_test_calls")));
  return calls ? calls() : "(no log)";
}

int Count(const std::string& text, const std::string& word) {
  int n = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

// The samples the scripted library makes for a phoneme and duration, as little-endian bytes.
void Expect(std::vector<unsigned char>& out, char name, int milliseconds) {
  const auto value = static_cast<unsigned short>(static_cast<unsigned char>(name) * 100);
  for (int i = 0; i < milliseconds * 16; ++i) {
    out.push_back(static_cast<unsigned char>(value & 0xFF));
    out.push_back(static_cast<unsigned char>(value >> 8));
  }
}

class MbrolaDll : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("falare_mbrola_" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(dir_);
    database_ = (dir_ / "br4").string();
    std::ofstream(database_) << "voice";
    UseTestLibrary("full");
  }
  void TearDown() override {
    platform::close_MBR();
    platform::UnloadMbrola();
    SetDllDirectoryA(nullptr);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Synthesizes into a file; returns the bytes written and the result.
  std::vector<unsigned char> ToFile(const std::vector<std::string>& lines, bool& result) {
    const fs::path out = dir_ / "out.raw";
    std::FILE* f = std::fopen(out.string().c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (!f) return {};
    result = SynthesizeLines(lines, f);
    std::fclose(f);
    std::ifstream in(out, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  void Open() {
    ASSERT_TRUE(platform::LoadMbrola());
    ASSERT_EQ(platform::init_MBR(database_.c_str()), 0);
    platform::setNoError_MBR(1);
  }

  fs::path dir_;
  std::string database_;
};

TEST_F(MbrolaDll, LoadsOnlyALibraryWithAllEntryPoints) {
  struct Case {
    const char* variant;
    bool loads;
  } cases[] = {{"full", true}, {"partial", false}, {"absent", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variant);
    UseTestLibrary(c.variant);
    EXPECT_EQ(platform::LoadMbrola(), c.loads);
    EXPECT_EQ(platform::MbrolaLoaded(), c.loads);
    // A refused library is not kept in the process.
    EXPECT_EQ(GetModuleHandleA("mbrola.dll") != nullptr, c.loads);
    platform::UnloadMbrola();
    EXPECT_EQ(GetModuleHandleA("mbrola.dll"), nullptr);
  }
  EXPECT_STREQ(platform::MbrolaEntryPointNames()[0], "init_MBR");
  EXPECT_STREQ(platform::MbrolaEntryPointNames()[platform::kMbrolaEntryPointCount - 1], "appendf0_Phone");
}

TEST_F(MbrolaDll, CallsWithoutALibraryFailQuietly) {
  std::int16_t buffer[16];
  EXPECT_LT(platform::init_MBR(database_.c_str()), 0);
  EXPECT_LT(platform::write_MBR("a 10\r\n"), 0);
  platform::flush_MBR();
  EXPECT_EQ(platform::read_MBR(buffer, 16), 0);
  platform::reset_MBR();
  EXPECT_FALSE(platform::lastErrorStr_MBR().empty());
}

TEST_F(MbrolaDll, DatabaseMustExist) {
  ASSERT_TRUE(platform::LoadMbrola());
  EXPECT_LT(platform::init_MBR((dir_ / "missing").string().c_str()), 0);
  EXPECT_NE(platform::lastError_MBR(), 0);
  EXPECT_EQ(platform::init_MBR(database_.c_str()), 0);
}

TEST_F(MbrolaDll, SynthesizesLinesIntoTheFileInOrder) {
  Open();
  bool ok = false;
  // The long "a" needs more than one read of 16000 samples.
  const auto bytes = ToFile({"_ 10", "a 1100 50 120", "; comment", "", "b 5", ""}, ok);
  EXPECT_TRUE(ok);
  std::vector<unsigned char> expected;
  Expect(expected, '_', 10);
  Expect(expected, 'a', 1100);
  Expect(expected, 'b', 5);
  EXPECT_EQ(bytes, expected);
  const std::string log = CallLog();
  EXPECT_NE(log.find("setNoError_MBR(1) reset_MBR write_MBR"), std::string::npos) << log;
  EXPECT_EQ(Count(log, "flush_MBR"), 1) << log;
  // Every line but the skipped empty one is written; the last (empty) line too.
  EXPECT_EQ(Count(log, "write_MBR"), 5) << log;
}

TEST_F(MbrolaDll, AnErrorResetsButTheFollowingLinesAreStillSent) {
  Open();
  bool ok = true;
  const auto bytes = ToFile({"a 10", "malformed", "b 10"}, ok);
  EXPECT_FALSE(ok);
  // "a" was still waiting for its neighbour when the error reset the synthesizer.
  std::vector<unsigned char> expected;
  Expect(expected, 'b', 10);
  EXPECT_EQ(bytes, expected);
}

TEST_F(MbrolaDll, UnknownSoundsFollowTheNoErrorMode) {
  ASSERT_TRUE(platform::LoadMbrola());
  ASSERT_EQ(platform::init_MBR(database_.c_str()), 0);
  for (int noError : {1, 0}) {
    SCOPED_TRACE(noError);
    platform::setNoError_MBR(noError);
    EXPECT_EQ(platform::getNoError_MBR(), noError);
    bool ok = false;
    ToFile({"a 10", "zz 10", "b 10"}, ok);
    EXPECT_EQ(ok, noError == 1);
  }
}

TEST_F(MbrolaDll, ImpossibleSampleCountsAreAnErrorNotAnOverrun) {
  Open();
  for (const char* liar : {"huge 10", "neg 10"}) {
    SCOPED_TRACE(liar);
    bool ok = true;
    const auto bytes = ToFile({liar, "a 10"}, ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(bytes.empty());
  }
  // The next text is clean again.
  bool ok = false;
  EXPECT_EQ(ToFile({"a 10"}, ok).size(), 10u * 16 * 2);
  EXPECT_TRUE(ok);
}

TEST_F(MbrolaDll, QuiraSpeaksThroughTheLibraryIntoAWaveFile) {
  const std::string data = std::string(FALARE_SOURCE_DIR) + "/data/quira/portug";
  const fs::path diphones = dir_ / "portug.dfn";
  // No pairs listed: the engine bridges every pair with a silence, which is sound all the same.
  std::ofstream(diphones) << "; no pairs\n";
  const fs::path wave = dir_ / "speech.wav";
  QuiraSetOutputFile(wave.string());
  // A database named by a path is used as it is, without the registry.
  const std::string database = (dir_ / "br4").generic_string();
  ASSERT_TRUE(QuiraOpen(database, data + ".nrl", data + ".exc", data + ".abr", data + ".pro",
                        diphones.string()))
      << QuiraLastError();
  EXPECT_TRUE(QuiraSpeak("casa amarela"));
  const std::string log = CallLog();
  EXPECT_EQ(log.rfind("init_MBR setNoError_MBR(1) reset_MBR write_MBR", 0), 0u) << log;
  EXPECT_EQ(Count(log, "flush_MBR"), 1) << log;
  QuiraClose();
  QuiraSetOutputFile("");
  EXPECT_EQ(GetModuleHandleA("mbrola.dll"), nullptr);  // closed and unloaded
  std::ifstream in(wave, std::ios::binary);
  const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_GT(bytes.size(), 44u + 1000u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
  const std::uint32_t dataSize = bytes[40] | bytes[41] << 8 | bytes[42] << 16 | static_cast<std::uint32_t>(bytes[43]) << 24;
  EXPECT_EQ(dataSize, bytes.size() - 44);
  // Every sample is one the scripted library made: a phoneme's first letter times 100.
  for (std::size_t i = 44; i + 1 < bytes.size(); i += 2) {
    const int sample = static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8);
    ASSERT_EQ(sample % 100, 0) << "at byte " << i;
  }
}

TEST_F(MbrolaDll, QuiraOpenUnloadsTheLibraryWhenTheDatabaseIsMissing) {
  const std::string data = std::string(FALARE_SOURCE_DIR) + "/data/quira/portug";
  EXPECT_FALSE(QuiraOpen((dir_ / "nothing" / "br4").generic_string(), data + ".nrl", data + ".exc",
                         data + ".abr", data + ".pro", data + ".dfn"));
  EXPECT_EQ(QuiraLastFailure(), QuiraFailure::VoiceDatabase);
  EXPECT_EQ(GetModuleHandleA("mbrola.dll"), nullptr);
}

}  // namespace
}  // namespace falare
