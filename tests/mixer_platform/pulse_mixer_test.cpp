// The sound server's mixer against a private PulseAudio server (null sink "falso", described
// "Falso", and null source "mic"), checked with pactl; the server also stops answering or dies
// while a call waits.
#include <atomic>

#include "platform/text.h"
#include "tests/mixer_platform/mixer_test_support.h"

namespace falare::testing {
namespace {

class PulseMixerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TestPulse()) GTEST_SKIP() << "no test sound server (FALARE_TEST_PULSE)";
    server_ = std::make_unique<OwnServer>();
    ASSERT_TRUE(server_->Ready());
    list_ = ListPulseMixers();
    ASSERT_EQ(list_.size(), 1u);
    ASSERT_EQ(list_[0]->GetCaps(caps_), MixerOk);
    ASSERT_EQ(list_[0]->Open(mixer_), MixerOk);
    sink_ = FindDestination(*mixer_, caps_.destinations, "Falso");
    ASSERT_GE(sink_, 0);
    before_ = Output("pactl get-sink-volume falso");
  }
  void TearDown() override {
    mixer_.reset();
    list_.clear();
    server_.reset();
  }

  std::vector<MixerControl> Controls(const MixerLine& line) {
    std::vector<MixerControl> c;
    EXPECT_EQ(mixer_->GetLineControls(line.lineId, c), MixerOk);
    return c;
  }

  std::unique_ptr<OwnServer> server_;
  MixerList list_;
  MixerCaps caps_;
  std::unique_ptr<MixerDevice> mixer_;
  int sink_ = -1;
  std::string before_;
};

TEST_F(PulseMixerTest, ListsOutputAndInputDevicesWithoutMonitors) {
  EXPECT_EQ(caps_.name, "Servidor de som PulseAudio");  // the test server is PulseAudio
  std::string sinks = Output("pactl list short sinks"), sources = Output("pactl list short sources");
  std::uint32_t expected = 0;
  for (const std::string& text : {sinks, sources})
    for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; ++at) ++expected;
  expected -= 1;  // the monitor of "falso"
  EXPECT_EQ(caps_.destinations, expected);
  EXPECT_GE(FindDestination(*mixer_, caps_.destinations, "Null Input"), 0);
  EXPECT_LT(FindDestination(*mixer_, caps_.destinations, "Monitor of Falso"), 0);

  MixerLine line;
  ASSERT_EQ(mixer_->GetDestination(sink_, line), MixerOk);
  EXPECT_EQ(line.channels, 2u);
  // The only output is the default; the input says whether it is.
  EXPECT_EQ(line.name, "Falso saída padrão"_w);
  MixerLine input;
  ASSERT_EQ(mixer_->GetDestination(FindDestination(*mixer_, caps_.destinations, "Null Input"), input), MixerOk);
  bool micDefault = Output("pactl info").find("Default Source: mic\n") != std::string::npos;
  EXPECT_EQ(input.name, micDefault ? "Null Input entrada padrão"_w : "Null Input entrada"_w);
  // The null sink has no ports nor card: volume, mute and the default switch.
  std::vector<MixerControl> c = Controls(line);
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0].name, "Volume");
  EXPECT_EQ(c[0].type, kMixerClassFader | kMixerUnitsUnsigned);
  EXPECT_EQ(c[0].maximum, 65536);
  EXPECT_EQ(c[1].name, "Mudo");
  EXPECT_EQ(c[1].type, kMixerClassSwitch | kMixerUnitsBoolean);
  EXPECT_EQ(c[2].name, "Padrão"_w);
  EXPECT_EQ(c[2].type, kMixerClassSwitch | kMixerUnitsBoolean);
  EXPECT_NE(mixer_->GetDestination(caps_.destinations, line), MixerOk);
}

// A device plugged in (a null sink loaded) while the mixer is open is counted and listed the
// next time the devices are read; the devices known keep their identifiers; once it is
// unplugged, its identifier answers that the line has gone.
TEST_F(PulseMixerTest, DevicesComeAndGoWhileTheMixerIsOpen) {
  auto find = [&](const std::string& name, MixerLine& line) {
    MixerCaps caps;
    EXPECT_EQ(list_[0]->GetCaps(caps), MixerOk);
    int at = FindDestination(*mixer_, caps.destinations, name);
    if (at >= 0) {
      EXPECT_EQ(mixer_->GetDestination(static_cast<std::uint32_t>(at), line), MixerOk);
    }
    return at >= 0;
  };
  MixerLine falso, novo, again;
  ASSERT_TRUE(find("Falso", falso));
  EXPECT_FALSE(find("Novo", novo));
  std::string module = Output("pactl load-module module-null-sink sink_name=novo sink_properties=device.description=Novo");
  while (!module.empty() && module.back() == '\n') module.pop_back();
  ASSERT_TRUE(!module.empty() && module.find_first_not_of("0123456789") == std::string::npos) << module;
  MixerCaps caps;
  ASSERT_EQ(list_[0]->GetCaps(caps), MixerOk);
  EXPECT_EQ(caps.destinations, caps_.destinations + 1);
  ASSERT_TRUE(find("Novo", novo));
  EXPECT_EQ(novo.channels, 2u);
  ASSERT_TRUE(find("Falso", again));
  EXPECT_EQ(again.lineId, falso.lineId);
  EXPECT_NE(novo.lineId, falso.lineId);
  EXPECT_EQ(Controls(novo).size(), 3u);  // volume, mute, default

  Output("pactl unload-module " + module);
  ASSERT_EQ(list_[0]->GetCaps(caps), MixerOk);
  EXPECT_EQ(caps.destinations, caps_.destinations);
  EXPECT_FALSE(find("Novo", again));
  std::vector<MixerControl> controls;
  EXPECT_EQ(mixer_->GetLineControls(novo.lineId, controls), MixerErrInvalLine);
  EXPECT_EQ(Controls(falso).size(), 3u);
}

TEST_F(PulseMixerTest, SetsOneChannelAndMutes) {
  MixerLine line;
  ASSERT_EQ(mixer_->GetDestination(sink_, line), MixerOk);
  std::vector<MixerControl> c = Controls(line);
  ASSERT_EQ(c.size(), 3u);
  std::vector<std::int32_t> v;
  ASSERT_EQ(ReadValues(*mixer_, c[0], 2, v), MixerOk);
  ASSERT_EQ(v.size(), 2u);
  ASSERT_EQ(WriteValues(*mixer_, c[0], 2, {32768, v[1]}), MixerOk);
  std::string now = Output("pactl get-sink-volume falso");
  EXPECT_NE(now.find("front-left: 32768 /  50%"), std::string::npos) << now;
  EXPECT_NE(now.find("front-right: 65536 / 100%"), std::string::npos) << now;
  ASSERT_EQ(ReadValues(*mixer_, c[0], 2, v), MixerOk);
  EXPECT_EQ(v, (std::vector<std::int32_t>{32768, 65536}));
  ASSERT_EQ(ReadValues(*mixer_, c[0], 1, v), MixerOk);
  EXPECT_EQ(v, (std::vector<std::int32_t>{65536}));  // the loudest channel

  ASSERT_EQ(WriteValues(*mixer_, c[1], 1, {1}), MixerOk);
  EXPECT_NE(Output("pactl get-sink-mute falso").find("yes"), std::string::npos);
  ASSERT_EQ(ReadValues(*mixer_, c[1], 1, v), MixerOk);
  EXPECT_EQ(v, (std::vector<std::int32_t>{1}));
  EXPECT_EQ(ReadValues(*mixer_, c[1], 2, v), MixerErrInvalParam);  // mute is one value
  ASSERT_EQ(WriteValues(*mixer_, c[1], 1, {0}), MixerOk);
  EXPECT_NE(Output("pactl get-sink-mute falso").find("no"), std::string::npos);

  // Values the server cannot take are refused, not clipped.
  EXPECT_EQ(WriteValues(*mixer_, c[0], 2, {-1, 0}), MixerErrInvalValue);
  EXPECT_EQ(WriteValues(*mixer_, c[1], 1, {2}), MixerErrInvalValue);
  EXPECT_EQ(WriteValues(*mixer_, c[0], 3, {1, 2, 3}), MixerErrInvalParam);
}

// A volume outside the control's bounds (0..65536) is refused and nothing is written, as on
// the other mixers; the bounds themselves are written. pactl shows the sink after each write.
TEST_F(PulseMixerTest, VolumeOutsideItsBoundsIsRefused) {
  MixerLine line;
  ASSERT_EQ(mixer_->GetDestination(sink_, line), MixerOk);
  std::vector<MixerControl> c = Controls(line);
  ASSERT_FALSE(c.empty());
  ASSERT_EQ(c[0].name, "Volume");
  const char* full[] = {"front-left: 65536 / 100%", "front-right: 65536 / 100%"};
  struct Case {
    const char* what;
    std::vector<std::int32_t> values;  // one per channel, or one for every channel
    std::uint32_t result;
    std::vector<const char*> shown;    // in pactl's answer afterwards
  } cases[] = {
      {"one step above 100 %", {65537, 65536}, MixerErrInvalValue, {full[0], full[1]}},
      {"150 %", {65536, 98304}, MixerErrInvalValue, {full[0], full[1]}},
      {"999 %, every channel", {654705}, MixerErrInvalValue, {full[0], full[1]}},
      {"the largest value", {INT32_MAX, 0}, MixerErrInvalValue, {full[0], full[1]}},
      {"below zero", {-1, 0}, MixerErrInvalValue, {full[0], full[1]}},
      {"the lower bound", {0, 65536}, MixerOk, {"front-left: 0 /   0%", full[1]}},
      {"the upper bound", {65536}, MixerOk, {full[0], full[1]}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(WriteValues(*mixer_, c[0], static_cast<std::uint32_t>(k.values.size()), k.values), k.result);
    std::string now = Output("pactl get-sink-volume falso");
    for (const char* part : k.shown) EXPECT_NE(now.find(part), std::string::npos) << now;
  }
}

// A stream on a device: a sink input playing on "falso", a source output recording from "mic".
TEST_F(PulseMixerTest, AStreamIsASourceLineWithItsOwnControls) {
  struct Case {
    const char* device;       // the destination's name
    const char* mode;         // pacat's direction
    const char* pacatDevice;
    const char* listing;      // pactl's list of such streams
    const char* state;        // pactl commands showing the device's own volume and mute
  };
  for (const Case& k :
       {Case{"Falso", "--playback", "falso", "sink-inputs", "pactl get-sink-volume falso; pactl get-sink-mute falso"},
        Case{"Null Input", "--record", "mic", "source-outputs",
             "pactl get-source-volume mic; pactl get-source-mute mic"}}) {
    SCOPED_TRACE(k.device);
    int dest = FindDestination(*mixer_, caps_.destinations, k.device);
    ASSERT_GE(dest, 0);
    std::string deviceBefore = Output(k.state);
    Child player({"pacat", k.mode, "-d", k.pacatDevice, "--client-name=Tocador", "--stream-name=Silencio"});
    ASSERT_GT(player.Pid(), 0);
    MixerLine line;
    ASSERT_TRUE(WaitFor([&] { return mixer_->GetDestination(dest, line) == MixerOk && line.connections == 1; }));
    MixerLine stream;
    ASSERT_EQ(mixer_->GetSource(dest, 0, stream), MixerOk);
    EXPECT_EQ(stream.name, "Tocador - Silencio");
    EXPECT_EQ(stream.connections, 0u);
    EXPECT_NE(mixer_->GetSource(dest, 1, stream), MixerOk);
    std::vector<MixerControl> c = Controls(stream);
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].name, "Volume");
    EXPECT_EQ(c[1].name, "Mudo");
    EXPECT_EQ(c[2].name, "Dispositivo");
    EXPECT_EQ(c[2].type, kMixerClassList | kMixerUnitsBoolean);

    ASSERT_EQ(WriteValues(*mixer_, c[0], 1, {16384}), MixerOk);  // every channel
    ASSERT_EQ(WriteValues(*mixer_, c[1], 1, {1}), MixerOk);
    std::string streams = Output(std::string("pactl list ") + k.listing);
    EXPECT_NE(streams.find("front-left: 16384 /  25%"), std::string::npos) << streams;
    EXPECT_NE(streams.find("front-right: 16384 /  25%"), std::string::npos) << streams;
    EXPECT_NE(streams.find("Mute: yes"), std::string::npos) << streams;
    // The device's own volume and mute did not move.
    EXPECT_EQ(Output(k.state), deviceBefore);

    // A stream that ends leaves error codes behind, not a crash.
    player.Kill();
    ASSERT_TRUE(WaitFor([&] { return mixer_->GetDestination(dest, line) == MixerOk && line.connections == 0; }));
    std::vector<std::int32_t> v;
    EXPECT_EQ(ReadValues(*mixer_, c[0], 1, v), MixerErrInvalControl);
    EXPECT_EQ(WriteValues(*mixer_, c[1], 1, {0}), MixerErrInvalControl);
    std::vector<MixerControl> gone;
    EXPECT_EQ(mixer_->GetLineControls(stream.lineId, gone), MixerErrInvalLine);
    EXPECT_NE(mixer_->GetSource(dest, 0, stream), MixerOk);
  }
}

// The device line of a second output, "Novo" (a null sink loaded for the test, unloaded after).
class PulseMixerTwoOutputsTest : public PulseMixerTest {
 protected:
  void SetUp() override {
    PulseMixerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    module_ = Output("pactl load-module module-null-sink sink_name=novo sink_properties=device.description=Novo");
    while (!module_.empty() && module_.back() == '\n') module_.pop_back();
    ASSERT_TRUE(!module_.empty() && module_.find_first_not_of("0123456789") == std::string::npos) << module_;
    ASSERT_EQ(list_[0]->GetCaps(caps_), MixerOk);
    novo_ = FindDestination(*mixer_, caps_.destinations, "Novo");
    ASSERT_GE(novo_, 0);
    sink_ = FindDestination(*mixer_, caps_.destinations, "Falso");
  }
  void TearDown() override {
    if (!module_.empty()) Output("pactl unload-module " + module_);
    PulseMixerTest::TearDown();
  }
  MixerLine Line(int destination) {
    MixerLine line;
    EXPECT_EQ(mixer_->GetDestination(static_cast<std::uint32_t>(destination), line), MixerOk);
    return line;
  }
  std::string module_;
  int novo_ = -1;
};

// "Padrão" makes a device the server's default; a device stops being it only when another
// becomes it. The names follow.
TEST_F(PulseMixerTwoOutputsTest, TheDefaultSwitchMakesTheDeviceTheDefault) {
  auto control = [&](int destination) {
    std::vector<MixerControl> c = Controls(Line(destination));
    const MixerControl* found = FindControl(c, std::string("Padrão"_w));
    return found ? *found : MixerControl{};
  };
  auto value = [&](int destination) {
    std::vector<std::int32_t> v;
    EXPECT_EQ(ReadValues(*mixer_, control(destination), 1, v), MixerOk);
    return v.size() == 1 ? v[0] : -1;
  };
  auto defaultSink = [] { return Output("pactl info | grep 'Default Sink'"); };
  ASSERT_NE(defaultSink().find("falso"), std::string::npos) << defaultSink();
  EXPECT_EQ(Line(novo_).name, "Novo saída"_w);
  EXPECT_EQ(value(sink_), 1);
  EXPECT_EQ(value(novo_), 0);

  EXPECT_EQ(WriteValues(*mixer_, control(sink_), 1, {1}), MixerOk);  // already the default
  EXPECT_EQ(WriteValues(*mixer_, control(novo_), 1, {0}), MixerOk);  // not the default: stays so
  EXPECT_NE(defaultSink().find("falso"), std::string::npos) << defaultSink();
  ASSERT_EQ(WriteValues(*mixer_, control(novo_), 1, {1}), MixerOk);
  EXPECT_NE(defaultSink().find("novo"), std::string::npos) << defaultSink();
  EXPECT_EQ(value(sink_), 0);
  EXPECT_EQ(value(novo_), 1);
  EXPECT_EQ(Line(novo_).name, "Novo saída padrão"_w);
  EXPECT_EQ(Line(sink_).name, "Falso saída"_w);
  EXPECT_EQ(WriteValues(*mixer_, control(novo_), 1, {0}), MixerErrInvalValue);
  EXPECT_EQ(WriteValues(*mixer_, control(novo_), 1, {2}), MixerErrInvalValue);
  EXPECT_NE(defaultSink().find("novo"), std::string::npos) << defaultSink();
  ASSERT_EQ(WriteValues(*mixer_, control(sink_), 1, {1}), MixerOk);
  EXPECT_NE(defaultSink().find("falso"), std::string::npos) << defaultSink();
}

// "Dispositivo" of a playing stream lists the outputs, its own selected; selecting another
// moves the stream there (it is then listed under that output, as the same line).
TEST_F(PulseMixerTwoOutputsTest, AStreamMovesToTheDeviceSelected) {
  Child player({"pacat", "--playback", "-d", "falso", "--client-name=Tocador", "--stream-name=Silencio"});
  ASSERT_GT(player.Pid(), 0);
  ASSERT_TRUE(WaitFor([&] { return Line(sink_).connections == 1; }));
  MixerLine stream;
  ASSERT_EQ(mixer_->GetSource(sink_, 0, stream), MixerOk);
  std::vector<MixerControl> c = Controls(stream);
  const MixerControl* device = FindControl(c, "Dispositivo");
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(device->multipleItems, 2u);
  MixerControlDetails d;
  d.controlId = device->controlId;
  d.multipleItems = 2;
  ASSERT_EQ(mixer_->GetControlDetails(d, MixerDetails::ListText), MixerOk);
  EXPECT_EQ(d.listTexts, (std::vector<std::string>{"Falso", "Novo"}));
  std::vector<std::int32_t> v;
  ASSERT_EQ(ReadValues(*mixer_, *device, 1, v), MixerOk);
  EXPECT_EQ(v, (std::vector<std::int32_t>{1, 0}));

  EXPECT_EQ(WriteValues(*mixer_, *device, 1, {0, 0}), MixerErrInvalValue);  // nowhere
  ASSERT_EQ(WriteValues(*mixer_, *device, 1, {1, 1}), MixerOk);  // the other one, as the form leaves it
  std::string novoIndex = Output("pactl list short sinks | awk '$2 == \"novo\" { print $1 }'");
  std::string inputs = Output("pactl list short sink-inputs | cut -f2");
  EXPECT_EQ(inputs, novoIndex);
  ASSERT_EQ(ReadValues(*mixer_, *device, 1, v), MixerOk);
  EXPECT_EQ(v, (std::vector<std::int32_t>{0, 1}));
  EXPECT_EQ(Line(sink_).connections, 0u);
  ASSERT_EQ(Line(novo_).connections, 1u);
  MixerLine moved;
  ASSERT_EQ(mixer_->GetSource(novo_, 0, moved), MixerOk);
  EXPECT_EQ(moved.lineId, stream.lineId);
}

// A recorder of an output's monitor is listed under that output, said to be a recording; its
// "Dispositivo" lists the inputs, then the outputs' monitors.
TEST_F(PulseMixerTest, ARecorderOfAnOutputIsListedUnderIt) {
  Child recorder({"parec", "-d", "falso.monitor", "--client-name=Gravador", "--stream-name=Captura"});
  ASSERT_GT(recorder.Pid(), 0);
  MixerLine line;
  ASSERT_TRUE(WaitFor([&] { return mixer_->GetDestination(sink_, line) == MixerOk && line.connections == 1; }));
  MixerLine stream;
  ASSERT_EQ(mixer_->GetSource(sink_, 0, stream), MixerOk);
  EXPECT_EQ(stream.name, "Gravador - Captura gravação"_w);
  std::vector<MixerControl> c = Controls(stream);
  ASSERT_EQ(c.size(), 3u);
  const MixerControl* device = FindControl(c, "Dispositivo");
  ASSERT_NE(device, nullptr);
  MixerControlDetails d;
  d.controlId = device->controlId;
  d.multipleItems = device->multipleItems;
  ASSERT_EQ(mixer_->GetControlDetails(d, MixerDetails::ListText), MixerOk);
  ASSERT_EQ(d.listTexts.size(), 2u);
  EXPECT_EQ(d.listTexts[0], "Null Input");
  EXPECT_EQ(d.listTexts[1], "Monitor de Falso");
  std::vector<std::int32_t> v;
  ASSERT_EQ(ReadValues(*mixer_, *device, 1, v), MixerOk);
  EXPECT_EQ(v, (std::vector<std::int32_t>{0, 1}));
  ASSERT_EQ(WriteValues(*mixer_, c[0], 1, {16384}), MixerOk);
  std::string outputs = Output("pactl list source-outputs");
  EXPECT_NE(outputs.find("front-left: 16384 /  25%"), std::string::npos) << outputs;
}

// Device names and list items, as listed.
TEST(PulseLabels, SayOutputInputDefaultAndWhatCannotBeUsed) {
  EXPECT_EQ(PulseDeviceLabel("Built-in Audio Analog Stereo", true, true), "Built-in Audio Analog Stereo saída padrão"_w);
  EXPECT_EQ(PulseDeviceLabel("Built-in Audio Analog Stereo", false, false), "Built-in Audio Analog Stereo entrada");
  EXPECT_EQ(PulseDeviceLabel("Fone", false, true), "Fone entrada padrão"_w);
  EXPECT_EQ(PulseChoiceLabel("Fones de ouvido", false, true), "Fones de ouvido desconectado");
  EXPECT_EQ(PulseChoiceLabel("Fones de ouvido", true, true), "Fones de ouvido");
  EXPECT_EQ(PulseChoiceLabel("HDMI", false, false), "HDMI indisponível"_w);
  EXPECT_EQ(PulseChoiceLabel("Analog Stereo", true, false), "Analog Stereo");
}

TEST_F(PulseMixerTest, SelectorOffersTheServerFirst) {
  ASSERT_TRUE(SetMixerChoice("auto"));
  ASSERT_GE(MixerGetNumDevs(), 1u);
  MixerCaps caps;
  ASSERT_EQ(MixerGetDevCaps(0, caps), MixerOk);
  EXPECT_EQ(caps.name, caps_.name);
  ASSERT_TRUE(SetMixerChoice("pulse"));
  EXPECT_EQ(MixerGetNumDevs(), 1u);
  ASSERT_TRUE(SetMixerChoice("auto"));
}

// The mixer's name, from the server name and version libpulse reports: PipeWire or PulseAudio,
// never the bracketed English text nor a version, which would be spelt out.
TEST(PulseServerLabel, NamesPipeWireOrPulseAudio) {
  const struct {
    const char* name;
    const char* version;
    const char* label;
  } cases[] = {
      {"PulseAudio (on PipeWire 0.3.65)", "15.0.0", "Servidor de som PipeWire"},
      {"PulseAudio (on PipeWire 1.2.7)", "15.0.0", "Servidor de som PipeWire"},
      {"pulseaudio", "15.0.0 (on pipewire 0.3.48)", "Servidor de som PipeWire"},
      {"pulseaudio", "16.1", "Servidor de som PulseAudio"},
      {"pulseaudio", "", "Servidor de som PulseAudio"},
      {"", "", "Servidor de som PulseAudio"},
  };
  for (const auto& c : cases) EXPECT_EQ(PulseServerLabel(c.name, c.version), c.label) << c.name << " / " << c.version;
}

TEST(PulseMixerNoServer, NoServerMeansNoDevice) {
  EXPECT_TRUE(ListPulseMixers("unix:/nonexistent/falare/native", 500).empty());
}

TEST(PulseMixerServerLoss, CallsEndWithAnErrorWhenTheServerStopsOrDies) {
  if (!TestPulse()) GTEST_SKIP() << "no test sound server (FALARE_TEST_PULSE)";
  OwnServer own;
  ASSERT_TRUE(own.Ready());
  MixerList list = ListPulseMixers(own.Address(), 1000);
  ASSERT_EQ(list.size(), 1u);
  std::unique_ptr<MixerDevice> m;
  ASSERT_EQ(list[0]->Open(m), MixerOk);
  MixerLine line;
  ASSERT_EQ(m->GetDestination(0, line), MixerOk);
  std::vector<MixerControl> c;
  ASSERT_EQ(m->GetLineControls(line.lineId, c), MixerOk);
  ASSERT_FALSE(c.empty());

  // A server that stops answering: the call gives up at its deadline.
  own.Process().Signal(SIGSTOP);
  std::vector<std::int32_t> v;
  EXPECT_EQ(ReadValues(*m, c[0], 2, v), MixerErrError);
  own.Process().Signal(SIGCONT);
  EXPECT_EQ(ReadValues(*m, c[0], 2, v), MixerOk);  // connected again

  // A server that dies while a call waits for it.
  own.Process().Signal(SIGSTOP);
  std::atomic<std::uint32_t> result{MixerOk};
  std::atomic<bool> done{false};
  std::thread call([&] {
    result = WriteValues(*m, c[0], 1, {1000});
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  own.Process().Kill();
  call.join();
  EXPECT_TRUE(done);
  EXPECT_NE(result.load(), MixerOk);
  // Later calls fail at once: nothing to connect to.
  EXPECT_EQ(m->GetDestination(0, line), MixerErrNoDriver);
  EXPECT_EQ(ReadValues(*m, c[0], 2, v), MixerErrNoDriver);
  MixerCaps caps;
  EXPECT_NE(list[0]->GetCaps(caps), MixerOk);
}

}  // namespace
}  // namespace falare::testing
