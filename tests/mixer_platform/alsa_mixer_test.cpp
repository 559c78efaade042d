// The ALSA mixer on ALSA's "pulse" plugin, which shows a private PulseAudio server's default
// devices as the elements "Master" and "Capture"; checked with pactl.
#include "platform/text.h"
#include "tests/mixer_platform/mixer_test_support.h"

namespace falare::testing {
namespace {

// Each test starts its own sound server, then lists and opens the ALSA device named "pulse".
// Without FALARE_TEST_PULSE the test is skipped.
class AlsaMixerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TestPulse()) GTEST_SKIP() << "no test sound server (FALARE_TEST_PULSE)";
    server_ = std::make_unique<OwnServer>();
    ASSERT_TRUE(server_->Ready());
    list_ = ListAlsaMixerNamed("pulse");
    ASSERT_EQ(list_.size(), 1u);
    ASSERT_EQ(list_[0]->Open(mixer_), MixerOk);
  }
  void TearDown() override {
    // Released in reverse order of SetUp, so the device is closed while its server still runs.
    mixer_.reset();
    list_.clear();
    server_.reset();
  }
  // Fetches a destination line and its controls. EXPECT rather than ASSERT lets a failure be
  // reported while the caller still receives whatever was filled in.
  std::vector<MixerControl> Controls(std::uint32_t destination, MixerLine& line) {
    std::vector<MixerControl> c;
    EXPECT_EQ(mixer_->GetDestination(destination, line), MixerOk);
    EXPECT_EQ(mixer_->GetLineControls(line.lineId, c), MixerOk);
    return c;
  }

  std::unique_ptr<OwnServer> server_;
  MixerList list_;
  std::unique_ptr<MixerDevice> mixer_;
};

TEST_F(AlsaMixerTest, PlaybackAndCaptureDestinations) {
  MixerCaps caps;
  ASSERT_EQ(list_[0]->GetCaps(caps), MixerOk);
  // There are two destinations: 0 is playback and 1 is capture.
  EXPECT_EQ(caps.destinations, 2u);
  MixerLine play, rec;
  std::vector<MixerControl> c = Controls(0, play);
  EXPECT_EQ(play.name, std::string("Reprodução"_w));
  EXPECT_EQ(play.channels, 2u);
  EXPECT_EQ(play.connections, 0u);  // "Master" is the destination itself
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0].name, "Volume");
  EXPECT_EQ(c[0].type, kMixerClassFader | kMixerUnitsUnsigned);
  EXPECT_EQ(c[0].minimum, 0);
  EXPECT_EQ(c[0].maximum, 65536);
  EXPECT_EQ(c[1].name, "Mudo");
  EXPECT_EQ(c[1].type, kMixerClassSwitch | kMixerUnitsBoolean);
  std::vector<MixerControl> rc = Controls(1, rec);
  EXPECT_EQ(rec.name, std::string("Gravação"_w));
  EXPECT_EQ(rc.size(), 2u);
  // Index 2 names no destination. Master has no sources, so source 0 of destination 0 is refused.
  EXPECT_NE(mixer_->GetDestination(2, rec), MixerOk);
  EXPECT_NE(mixer_->GetSource(0, 0, rec), MixerOk);
}

TEST_F(AlsaMixerTest, SetsOneChannelAndMutesTheServersDevice) {
  MixerLine line;
  std::vector<MixerControl> c = Controls(0, line);
  ASSERT_EQ(c.size(), 2u);
  std::vector<std::int32_t> v;
  // With two channels, left is set to half the range (32768) and right to the maximum (65536). The
  // server's sink "falso" is polled with pactl until left shows the new value.
  ASSERT_EQ(WriteValues(*mixer_, c[0], 2, {32768, 65536}), MixerOk);
  std::string now;
  EXPECT_TRUE(WaitFor([&] {
    now = Output("pactl get-sink-volume falso");
    return now.find("front-left: 32768") != std::string::npos;
  }, 3)) << now;
  EXPECT_NE(now.find("front-right: 65536"), std::string::npos) << now;

  // Writing 1 to the switch mutes the sink, and reading it back gives 1. Writing 0 unmutes it.
  ASSERT_EQ(WriteValues(*mixer_, c[1], 1, {1}), MixerOk);
  EXPECT_TRUE(WaitFor([&] { return Output("pactl get-sink-mute falso").find("yes") != std::string::npos; }, 3));
  ASSERT_EQ(ReadValues(*mixer_, c[1], 1, v), MixerOk);
  EXPECT_EQ(v, (std::vector<std::int32_t>{1}));
  ASSERT_EQ(WriteValues(*mixer_, c[1], 1, {0}), MixerOk);
  EXPECT_TRUE(WaitFor([&] { return Output("pactl get-sink-mute falso").find("no") != std::string::npos; }, 3));
  // 70000 is above the fader's maximum of 65536, so the write is refused with MixerErrInvalValue.
  EXPECT_EQ(WriteValues(*mixer_, c[0], 2, {70000, 0}), MixerErrInvalValue);
}

// A server volume above 100 % reads above the element's maximum; the same value written back
// leaves that channel alone, while the other channel is set and any other value is refused.
TEST_F(AlsaMixerTest, AVolumeAboveTheRangeCanBeWrittenBackUnchanged) {
  MixerLine line;
  std::vector<MixerControl> c = Controls(0, line);
  ASSERT_FALSE(c.empty());
  // 98304 is 1.5 × 65536, which is 150 % on the server. The mixer reads it as is, above its own
  // maximum.
  Output("pactl set-sink-volume falso 98304 65536");
  std::vector<std::int32_t> v;
  ASSERT_TRUE(WaitFor([&] {
    return ReadValues(*mixer_, c[0], 2, v) == MixerOk && v == std::vector<std::int32_t>{98304, 65536};
  }, 3));
  // Left is written back unchanged at 98304 and accepted, while right is set to 32768.
  EXPECT_EQ(WriteValues(*mixer_, c[0], 2, {98304, 32768}), MixerOk);
  std::string now;
  EXPECT_TRUE(WaitFor([&] {
    now = Output("pactl get-sink-volume falso");
    return now.find("front-right: 32768") != std::string::npos;
  }, 3)) << now;
  EXPECT_NE(now.find("front-left: 98304"), std::string::npos) << now;
  // 98000 is also above the range but differs from the current value, so it is refused.
  EXPECT_EQ(WriteValues(*mixer_, c[0], 2, {98000, 32768}), MixerErrInvalValue);
}

TEST_F(AlsaMixerTest, ReadsChangesMadeElsewhere) {
  MixerLine line;
  std::vector<MixerControl> c = Controls(0, line);
  ASSERT_FALSE(c.empty());
  // The volume is changed through pactl, outside the mixer, and polled until the mixer reads the
  // new values.
  Output("pactl set-sink-volume falso 20000 30000");
  std::vector<std::int32_t> v;
  EXPECT_TRUE(WaitFor([&] {
    return ReadValues(*mixer_, c[0], 2, v) == MixerOk && v == std::vector<std::int32_t>{20000, 30000};
  }, 3)) << (v.size() == 2 ? std::to_string(v[0]) + " " + std::to_string(v[1]) : "?");
}

TEST_F(AlsaMixerTest, DefaultDeviceIsAddedOnlyWithoutCards) {
  MixerList cards = ListAlsaMixers(false);
  MixerList withDefault = ListAlsaMixers(true);
  // The default device is added only when no card is listed. Otherwise the list has exactly the
  // cards.
  EXPECT_EQ(withDefault.size(), cards.empty() ? 1u : cards.size());
  EXPECT_TRUE(ListAlsaMixerNamed("no-such-device-here").empty());
}

TEST_F(AlsaMixerTest, AlsaChoiceFallsBackToTheDefaultDeviceWithoutCards) {
  // The fallback can only be exercised on a machine with no sound card.
  if (!ListAlsaMixers(false).empty())
    GTEST_SKIP() << "this machine has a sound card: the fallback to ALSA's default device is not used";
  MixerList withDefault = ListAlsaMixers(true);
  ASSERT_EQ(withDefault.size(), 1u);
  MixerCaps caps;
  ASSERT_EQ(withDefault[0]->GetCaps(caps), MixerOk);
  EXPECT_EQ(caps.destinations, 2u);
  std::unique_ptr<MixerDevice> m;
  ASSERT_EQ(withDefault[0]->Open(m), MixerOk);
  MixerLine line;
  EXPECT_EQ(m->GetDestination(0, line), MixerOk);
}

}  // namespace
}  // namespace falare::testing

namespace falare::testing {
namespace {

// Through the plugin, a server that stops answering or dies is an error code too, and a
// server that answers again is reached again.
TEST(AlsaMixerServerLoss, CallsEndWithAnErrorWhenTheServerStopsOrDies) {
  // Uses its own server rather than the fixture, because the test stops and kills it.
  if (!TestPulse()) GTEST_SKIP() << "no test sound server (FALARE_TEST_PULSE)";
  OwnServer own;  // the plugin finds it in PULSE_SERVER, also when the device is opened again
  ASSERT_TRUE(own.Ready());

  MixerList list = ListAlsaMixerNamed("pulse", 1000);
  std::unique_ptr<MixerDevice> m;
  ASSERT_EQ(list.size(), 1u);
  ASSERT_EQ(list[0]->Open(m), MixerOk);
  MixerLine line;
  std::vector<MixerControl> c;
  ASSERT_EQ(m->GetDestination(0, line), MixerOk);
  ASSERT_EQ(m->GetLineControls(line.lineId, c), MixerOk);
  ASSERT_FALSE(c.empty());
  std::vector<std::int32_t> v;
  ASSERT_EQ(ReadValues(*m, c[0], 2, v), MixerOk);

  // SIGSTOP freezes the server, so a write ends with MixerErrError rather than succeeding.
  own.Process().Signal(SIGSTOP);
  EXPECT_EQ(WriteValues(*m, c[0], 1, {1000}), MixerErrError);
  own.Process().Signal(SIGCONT);
  // After SIGCONT, the write is retried until the server is reached again.
  EXPECT_TRUE(WaitFor([&] { return WriteValues(*m, c[0], 1, {3000}) == MixerOk; }, 5));
  ASSERT_EQ(ReadValues(*m, c[0], 2, v), MixerOk);  // the same control, on the device opened again
  // A single value written with a channel count of 1 set both channels, so both read back as 3000.
  EXPECT_EQ(v, (std::vector<std::int32_t>{3000, 3000}));

  // Once the server is killed, writing, looking up a destination and reading all fail.
  own.Process().Kill();
  EXPECT_NE(WriteValues(*m, c[0], 1, {2000}), MixerOk);
  EXPECT_NE(m->GetDestination(0, line), MixerOk);
  EXPECT_NE(ReadValues(*m, c[0], 2, v), MixerOk);
}

}  // namespace
}  // namespace falare::testing
