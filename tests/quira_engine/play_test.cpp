// Play mode: the synthesizer's samples reach the wave device as they come, in images of at
// most half a second (a small first one, then growing), and a short text is one image of at
// least 256 bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "fixture.h"
#include "platform/console_device.h"
#include "platform/mbrola.h"
#include "platform/message_queue.h"
#include "platform/wave_device.h"
#include "speech/engines/wave_output.h"
#include "speech/engines/wave_output_internal.h"
#include "speech/quira/synthesis.h"

namespace falare {
namespace {

// Keeps every block and gives it back at once.
class RecordingDevice : public platform::WaveDevice {
 public:
  explicit RecordingDevice(std::vector<std::vector<std::uint8_t>>& blocks)
      : blocks_(blocks), serial_(platform::NextWaveDeviceSerial()) {}
  std::uint32_t Write(const std::uint8_t* data, std::uint32_t bytes, std::int64_t tag) override {
    blocks_.emplace_back(data, data + bytes);
    platform::ConsoleQueue().Post({platform::MsgWaveDone, serial_, tag});
    return 0;
  }
  std::uint32_t Unprepare(std::int64_t) override { return 0; }
  void Reset() override {}
  void SetLooping() override {}
  std::uint32_t Close() override { return 0; }
  std::uint64_t Serial() const override { return serial_; }
  std::uint64_t BytesPlayed() const override { return 0; }

 private:
  std::vector<std::vector<std::uint8_t>>& blocks_;
  std::uint64_t serial_;
};

class PlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::MbrolaVoiceInstalled()) GTEST_SKIP() << "no mbrola with the br4 voice";
    ResetWaveOutputForTests();
    ResetConsoleForTests();
    SetConsoleDevice(platform::MakeHeadlessConsole({}));
    platform::SetWaveDeviceFactory(
        [this](const platform::WaveFormat& f, std::unique_ptr<platform::WaveDevice>& d) {
          formats.push_back(f);
          d = std::make_unique<RecordingDevice>(blocks);
          return 0u;
        });
    ASSERT_TRUE(platform::LoadMbrola());
    ASSERT_EQ(platform::init_MBR("/usr/share/mbrola/br4/br4"), 0);
  }
  void TearDown() override {
    platform::close_MBR();
    platform::UnloadMbrola();
    ResetWaveOutputForTests();
    platform::SetWaveDeviceFactory({});
    ResetConsoleForTests();
  }
  // Bytes the same lines give in file mode.
  static long FileBytes(const std::vector<std::string>& lines) {
    std::FILE* f = std::tmpfile();
    EXPECT_TRUE(SynthesizeLines(lines, f));
    long n = std::ftell(f);
    std::fclose(f);
    return n;
  }
  std::vector<platform::WaveFormat> formats;
  std::vector<std::vector<std::uint8_t>> blocks;
};

TEST_F(PlayTest, LongTextIsPlayedInImagesBelowHalfASecond) {
  std::vector<std::string> lines = {"_ 50 50 220"};
  for (int i = 0; i < 40; ++i) {
    for (const char* l : {"m 60 50 220", "a 90 50 240", "l 60", "a 90 50 200", ""}) lines.push_back(l);
  }
  lines.push_back("_ 50");
  const long expected = FileBytes(lines);
  ASSERT_GT(expected, 3 * 32000);
  EXPECT_TRUE(SynthesizeLines(lines, nullptr));
  while (WavePlaying()) {
  }
  ASSERT_GE(blocks.size(), 2u);
  std::size_t total = 0;
  for (const auto& b : blocks) {
    total += b.size();
    EXPECT_LE(b.size(), 32000u);
  }
  EXPECT_NEAR(static_cast<double>(total), static_cast<double>(expected), expected * 0.02);
  ASSERT_FALSE(formats.empty());
  EXPECT_EQ(formats[0].rate, 16000u);
  EXPECT_EQ(formats[0].bits, 16);
  EXPECT_EQ(formats[0].channels, 1);
}

// The first sound waits for no more than a small first image; the images after it grow, so
// the four slots of the wave output hold more and more sound ahead; nothing is lost or doubled.
TEST_F(PlayTest, FirstImageIsSmallAndTheNextOnesGrow) {
  struct Case {
    int words;  // repeats of a two-syllable word
  };
  const Case cases[] = {{1}, {3}, {40}};
  for (const Case& c : cases) {
    std::vector<std::string> lines = {"_ 20 50 220"};
    for (int i = 0; i < c.words; ++i)
      for (const char* l : {"m 60 50 220", "a 90 50 240", "l 60", "a 90 50 200", ""}) lines.push_back(l);
    lines.push_back("_ 20");
    // The synthesizer carries a little of one text into the next (the sound's phase): both
    // runs start from a fresh synthesizer.
    auto fresh = [] {
      platform::close_MBR();
      return platform::init_MBR("/usr/share/mbrola/br4/br4") == 0;
    };
    ASSERT_TRUE(fresh());
    std::FILE* f = std::tmpfile();
    ASSERT_TRUE(SynthesizeLines(lines, f));
    std::vector<std::uint8_t> file(static_cast<std::size_t>(std::ftell(f)));
    std::rewind(f);
    ASSERT_EQ(std::fread(file.data(), 1, file.size(), f), file.size());
    std::fclose(f);

    blocks.clear();
    ASSERT_TRUE(fresh());
    EXPECT_TRUE(SynthesizeLines(lines, nullptr));
    while (WavePlaying()) {
    }
    ASSERT_FALSE(blocks.empty()) << c.words;
    EXPECT_LE(blocks[0].size(), 4096u) << c.words;
    std::vector<std::uint8_t> played;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      EXPECT_LE(blocks[i].size(), 16000u) << c.words;
      if (i + 1 < blocks.size()) {
        if (i > 0) EXPECT_GE(blocks[i].size(), blocks[i - 1].size()) << c.words << " block " << i;
      }
      played.insert(played.end(), blocks[i].begin(), blocks[i].end());
    }
    // The last image may be padded with silence up to 256 bytes.
    ASSERT_GE(played.size(), file.size()) << c.words << " blocks " << blocks.size();
    EXPECT_TRUE(std::equal(file.begin(), file.end(), played.begin())) << c.words;
    EXPECT_LT(played.size() - file.size(), 256u) << c.words;
  }
}

TEST_F(PlayTest, ShortTextIsOneImageOfAtLeast256Bytes) {
  const std::vector<std::string> lines = {"a 6 50 220"};
  const long bytes = FileBytes(lines);
  EXPECT_TRUE(SynthesizeLines(lines, nullptr));
  while (WavePlaying()) {
  }
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].size(), static_cast<std::size_t>(std::max(bytes, 256L)));
}

}  // namespace
}  // namespace falare
