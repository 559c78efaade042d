// Drill: the MBROLA child is killed while Quira speaks in play mode (from inside the wave
// output, when the text's first image reaches the sound device). The speak call reports the
// failure and returns; the next text starts a new child and is heard in full.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "fixture.h"
#include "platform/console_device.h"
#include "platform/mbrola.h"
#include "platform/message_box.h"
#include "platform/message_queue.h"
#include "platform/wave_device.h"
#include "speech/engines/wave_output.h"
#include "speech/engines/wave_output_internal.h"
#include "speech/quira/diphone_probe.h"
#include "speech/quira/quira.h"

namespace falare {
namespace {

// Keeps every block and gives it back at once; `onWrite` runs before each block is kept.
class HookedDevice : public platform::WaveDevice {
 public:
  HookedDevice(std::vector<std::vector<std::uint8_t>>& blocks, std::function<void()> onWrite)
      : blocks_(blocks), onWrite_(std::move(onWrite)), serial_(platform::NextWaveDeviceSerial()) {}
  std::uint32_t Write(const std::uint8_t* data, std::uint32_t bytes, std::int64_t tag) override {
    if (onWrite_) onWrite_();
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
  std::function<void()> onWrite_;
  std::uint64_t serial_;
};

// Number of 16-bit samples in the blocks louder than a whisper.
std::size_t LoudSamples(const std::vector<std::vector<std::uint8_t>>& blocks) {
  std::size_t n = 0;
  for (const auto& b : blocks)
    for (std::size_t i = 0; i + 1 < b.size(); i += 2) {
      auto s = static_cast<std::int16_t>(b[i] | b[i + 1] << 8);
      if (std::abs(s) > 1000) ++n;
    }
  return n;
}

constexpr const char* kLongText =
    "O volume do alto-falante esquerdo está em cinquenta por cento, e o direito em cem. "
    "Escolha com as setas a propriedade a controlar e tecle enter para mudar o valor.";

class KilledSynthesizerDrill : public test::ProbedVoiceTest {
 protected:
  void SetUp() override {
    ProbedVoiceTest::SetUp();
    if (Stopped()) return;
    ResetWaveOutputForTests();
    ResetConsoleForTests();
    SetConsoleDevice(platform::MakeHeadlessConsole({}));
    platform::SetWaveDeviceFactory(
        [this](const platform::WaveFormat&, std::unique_ptr<platform::WaveDevice>& d) {
          d = std::make_unique<HookedDevice>(blocks, [this] {
            if (killAtNextBlock) {
              killAtNextBlock = false;
              killed = platform::MbrolaChildPid();
              if (killed > 0) kill(killed, SIGKILL);
            }
          });
          return 0u;
        });
    // A child that stops answering is given up quickly, so that no wait here is long.
    platform::SetMbrolaStallTimeout(3000);
    ASSERT_TRUE(QuiraOpen("br4", test::SourceData("portug.nrl"), test::SourceData("portug.exc"),
                          test::SourceData("portug.abr"), test::SourceData("portug.pro"),
                          data->path() + "/portug.dfn"));
  }
  void TearDown() override {
    ProbedVoiceTest::TearDown();
    platform::SetMbrolaStallTimeout(0);
    platform::SetWaveDeviceFactory({});
    ResetWaveOutputForTests();
    ResetConsoleForTests();
  }
  // Bounded, so that a child that never ends fails the test instead of spinning until ctest's limit.
  void WaitForSilence() {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (QuiraSpeaking()) {
      ASSERT_LT(std::chrono::steady_clock::now(), limit) << "Quira never fell silent";
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  std::vector<std::vector<std::uint8_t>> blocks;
  bool killAtNextBlock = false;
  int killed = 0;
};

TEST_F(KilledSynthesizerDrill, SpeakReportsTheKillAndTheNextTextIsHeardInFull) {
  if (!platform::MbrolaUsesProgram()) GTEST_SKIP() << "the library is in use, there is no child";
  // The text as an undisturbed child speaks it.
  ASSERT_TRUE(QuiraSpeak(kLongText));
  WaitForSilence();
  const std::size_t whole = LoudSamples(blocks);
  ASSERT_GT(whole, 16000u);

  blocks.clear();
  killAtNextBlock = true;
  EXPECT_FALSE(QuiraSpeak(kLongText)) << "the dead synthesizer was not reported";
  WaitForSilence();
  ASSERT_GT(killed, 0);
  EXPECT_FALSE(killAtNextBlock);

  blocks.clear();
  EXPECT_TRUE(QuiraSpeak(kLongText));
  WaitForSilence();
  EXPECT_NE(platform::MbrolaChildPid(), killed);
  EXPECT_GT(platform::MbrolaChildPid(), 0);
  // The same text after the recovery sounds like the first time (within a tenth).
  EXPECT_NEAR(static_cast<double>(LoudSamples(blocks)), static_cast<double>(whole), whole * 0.1);
}

}  // namespace
}  // namespace falare
