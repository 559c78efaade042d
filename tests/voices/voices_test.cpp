// The system voices behind the engine dispatcher: the rules each backend applies, the
// backends against a stand-in Speech Dispatcher (the real client library talking to a fake
// daemon), espeak-ng through wave output, and a daemon that never answers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "console/console.h"
#include "console/keyboard.h"
#include "platform/console_device.h"
#include "platform/message_queue.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/wave_device.h"
#include "speech/engines/engine_backends.h"
#include "speech/engines/quira_bridge.h"
#include "speech/engines/sapi4_backend.h"
#include "speech/engines/sapi5_backend.h"
#include "speech/engines/wave_output.h"
#include "speech/engines/wave_output_internal.h"
#include "speech/frontend/external_engine.h"
#include "speech/frontend/speech.h"
#include "speech/frontend/speech_log.h"
#include "tests/support/temp_dir.h"
#include "tests/voices/fake_speechd.h"

namespace falare::testing {
namespace {

using platform::SystemVoice;

// Each case is {voice, speed, count, expected index, expected speed}. Voice numbers 1..count pick
// index voice-1 and keep the speed (3 of 3 gives index 2, speed -4). Voice 0, a voice past the
// count (4 of 3) or a negative one falls back to index 0 and also forces the speed to 0.
TEST(VoiceRules, Sapi5VoiceNumberOutOfRangeTakesFirstVoiceAndSpeedZero) {
  struct Case {
    int voice, speed, count, index, gotSpeed;
  } cases[] = {{1, 5, 3, 0, 5}, {3, -4, 3, 2, -4}, {0, 5, 3, 0, 0}, {4, 5, 3, 0, 0}, {-1, 7, 3, 0, 0}};
  for (const auto& c : cases) {
    const Sapi5VoiceChoice got = ChooseSapi5Voice(c.voice, c.speed, c.count);
    EXPECT_EQ(got.index, c.index) << c.voice;
    EXPECT_EQ(got.speed, c.gotSpeed) << c.voice;
  }
}

// Each case is {SAPI rate, Speech Dispatcher rate, espeak words per minute}. The Dispatcher rate
// is the SAPI rate times ten (5 gives 50). The espeak rate runs from 80 at -10 through 175 at 0 to
// 450 at 10. The case 40 shows inputs beyond 10 are held at the top of both scales.
TEST(VoiceRules, RatesMapToTheEnginesScales) {
  struct Case {
    int sapi, speechd, wpm;
  } cases[] = {{0, 0, 175}, {10, 100, 450}, {-10, -100, 80}, {5, 50, 303}, {-5, -50, 101}, {40, 100, 450}};
  for (const auto& c : cases) {
    EXPECT_EQ(SpeechDispatcherRate(c.sapi), c.speechd) << c.sapi;
    EXPECT_EQ(EspeakWordsPerMinute(c.sapi), c.wpm) << c.sapi;
  }
  // SAPI 4 speed 170 is the neutral point and 450 and 80 are the ends. Anything below 80, such as
  // 5, stays at -100.
  EXPECT_EQ(Sapi4SpeedToRate(170), 0);
  EXPECT_EQ(Sapi4SpeedToRate(450), 100);
  EXPECT_EQ(Sapi4SpeedToRate(80), -100);
  EXPECT_EQ(Sapi4SpeedToRate(5), -100);
  // SAPI 4 pitch 100 is neutral and 150 maps to 50. A far larger pitch such as 5000 is held at
  // 100.
  EXPECT_EQ(Sapi4PitchToPitch(100), 0);
  EXPECT_EQ(Sapi4PitchToPitch(150), 50);
  EXPECT_EQ(Sapi4PitchToPitch(5000), 100);
}

// Voices 0 and 1 both pick mode 0, and later voices pick mode voice-1. A number past the count
// takes the last mode (99 of 3 gives 2). No modes, or a negative voice, gives no mode at all.
TEST(VoiceRules, Sapi4ModeByNumberTheLastWhenTooLarge) {
  struct Case {
    int voice, count;
    std::optional<int> mode;
  } cases[] = {{0, 3, 0}, {1, 3, 0}, {2, 3, 1}, {3, 3, 2}, {99, 3, 2}, {1, 0, std::nullopt}, {-2, 3, std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(ChooseSapi4Mode(c.voice, c.count), c.mode) << c.voice;
}

// Leading and trailing blanks and control characters go, including \x01, \x02 and \x1f. A text
// that is a single digit after trimming gets a period ("7" becomes "7."), while "77" does not. A
// text with nothing left after trimming gives no text at all.
TEST(VoiceRules, Sapi4TextTrimmedAndALoneDigitGetsAPeriod) {
  struct Case {
    std::string in;
    std::optional<std::string> out;
  } cases[] = {{"7", "7."},  {"  7\r\n", "7."},          {"77", "77"},
               {"a", "a"},   {" \t\x01 ", std::nullopt}, {"", std::nullopt},
               {"\x02 Ol\xE1 mundo\x1f", "Ol\xE1 mundo"}};
  for (const auto& c : cases) EXPECT_EQ(PrepareSapi4Text(c.in), c.out) << c.in;
  // A text longer than the limit is cut to 63999 characters.
  EXPECT_EQ(PrepareSapi4Text(std::string(70000, 'a'))->size(), 63999u);
}

// Only Portuguese voices come back, as the expected list shows. Brazilian voices with variant
// "none" or an empty variant come first, in their input order. Then come the other Brazilian
// voices, then European Portuguese. English and Pashto are dropped.
TEST(VoiceRules, PortugueseVoicesBrazilianFirst) {
  std::vector<SystemVoice> voices{{"English", "en", "none"},
                                  {"Portuguese (Portugal)", "pt", "none"},
                                  {"Portuguese (Brazil)+Adam", "pt-BR", "Adam"},
                                  {"mb/mb-br4", "pt-br", ""},
                                  {"Portuguese (Brazil)", "pt-BR", "none"},
                                  {"Pashto", "ps", "none"},
                                  {"Portuguese_(Brazil)", "pt-br", ""}};
  std::vector<std::string> names;
  for (const auto& v : platform::OrderPortugueseVoices(voices)) names.push_back(v.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Portuguese (Brazil)", "Portuguese_(Brazil)",
                                             "Portuguese (Brazil)+Adam", "mb/mb-br4",
                                             "Portuguese (Portugal)"}));
  // With no Portuguese voice at all, every voice stays.
  EXPECT_EQ(platform::OrderPortugueseVoices({{"English", "en", "none"}, {"Pashto", "ps", "none"}}).size(), 2u);
}

// This runs against the installed espeak-ng library. After ordering, the first voice must be
// Brazilian, and each listed name must be accepted by EspeakSetVoice and then report a positive
// sample rate.
TEST(EspeakVoices, EveryPortugueseVoiceOfferedCanBeSelected) {
  ASSERT_TRUE(platform::EspeakOpen());
  const std::vector<SystemVoice> voices = platform::OrderPortugueseVoices(platform::EspeakVoices("pt"));
  ASSERT_FALSE(voices.empty());
  EXPECT_EQ(voices[0].language, "pt-br") << voices[0].name;
  for (const auto& v : voices) {
    EXPECT_TRUE(platform::EspeakSetVoice(v.name)) << v.name;
    EXPECT_GT(platform::EspeakSampleRate(), 0) << v.name;
  }
  platform::EspeakClose();
}

// Each test gets a headless console, a fresh keyboard and engine, the null wave device and an
// empty console queue. The backends are installed only after those resets.
class VoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The caller's SPEECHD_ADDRESS is kept so TearDown can put it back after UseDaemon overwrites
    // it.
    if (const char* a = std::getenv("SPEECHD_ADDRESS")) savedAddress_ = a;
    ResetConsoleForTests();
    SetConsoleDevice(platform::MakeHeadlessConsole({}));
    ResetKeyboardForTests();
    ResetEngineForTests();
    ASSERT_TRUE(platform::SetWaveDeviceChoice("null"));
    ResetWaveOutputForTests();
    platform::ConsoleQueue().Clear();
    InstallEngineBackends();
  }

  // EngineEnd runs before the engine and wave state are reset, so a still-open engine is shut down
  // rather than dropped.
  void TearDown() override {
    EngineEnd();
    ResetEngineForTests();
    StopWave();
    ResetWaveOutputForTests();
    platform::SetWaveDeviceChoice("auto");
    ResetConsoleForTests();
    // An address that was not set before the test is removed again, not left pointing at a fake
    // daemon that is already gone.
    if (savedAddress_.empty())
      unsetenv("SPEECHD_ADDRESS");
    else
      setenv("SPEECHD_ADDRESS", savedAddress_.c_str(), 1);
  }

  // The client library reads SPEECHD_ADDRESS when the engine starts. Each test therefore calls
  // this before EngineStart, and the daemon must outlive the engine's use of it.
  void UseDaemon(const FakeSpeechd& d) { setenv("SPEECHD_ADDRESS", d.Address().c_str(), 1); }

  // Polls the engine as the front-end does until it is idle; false when it still speaks after
  // `seconds` (a generous bound: this only keeps a broken engine from hanging the test).
  bool WaitEngineIdle(int seconds = 30) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (EngineBusy(false)) {
      if (std::chrono::steady_clock::now() > until) return false;
      ConsoleDelay(10);
    }
    return true;
  }

  // Drains the whole console queue and counts only the engine wake messages. Every other message
  // taken here is discarded.
  static int WakeMessagesQueued() {
    int n = 0;
    platform::Message m;
    while (platform::ConsoleQueue().Take(m))
      if (m.id == kEngineWakeMessage) ++n;
    return n;
  }

  // Members are initialised in declaration order, so tmp_ must stay above dir_, which is read from
  // it.
  test::TempDir tmp_{"falare-voices"};  // removed when the test object goes, after TearDown
  std::filesystem::path dir_ = tmp_.path();
  std::string savedAddress_;
};

// rfind(start, 0) == 0 is a prefix test: it only looks for a match at position 0.
int CountStarting(const std::vector<std::string>& commands, const std::string& start) {
  int n = 0;
  for (const auto& c : commands) n += c.rfind(start, 0) == 0;
  return n;
}

// Unlike WaitEngineIdle, this polls every 5 ms without running the console delay.
bool WaitFor(const std::function<bool()>& done, int seconds = 10) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Kinds 4, 0, 1 and 99 all select an output module by voice number; voice 2 maps to the module
// "dois". None of them lists the synthesis voices. Only kind 5 lists voices and never sets a
// module.
TEST_F(VoiceTest, KindsOtherThanQuiraAndSapi5TakeTheEngineModes) {
  for (int kind : {4, 0, 1, 99}) {
    FakeSpeechd daemon({});
    UseDaemon(daemon);
    ASSERT_TRUE(EngineStart(2, 0, 0, kind)) << kind;
    EXPECT_EQ(EngineKind, kind);
    EXPECT_TRUE(daemon.Saw("SET SELF OUTPUT_MODULE dois")) << kind;
    EXPECT_FALSE(daemon.Saw("LIST SYNTHESIS_VOICES")) << kind;
    EngineEnd();
  }
  FakeSpeechd daemon({});
  UseDaemon(daemon);
  ASSERT_TRUE(EngineStart(2, 0, 0, 5));
  EXPECT_TRUE(daemon.Saw("LIST SYNTHESIS_VOICES"));
  EXPECT_FALSE(daemon.Saw("SET SELF OUTPUT_MODULE"));
}

// Voice 0 takes the same module as voice 1, and 99 takes the last one. A speed or pitch of 0 sends
// no RATE or PITCH command. Speed 450 becomes RATE 100 and pitch 150 becomes PITCH 50.
TEST_F(VoiceTest, Sapi4ModeSpeedAndPitch) {
  struct Case {
    int voice, speed, pitch;
    std::string module;
    std::vector<std::string> settings;  // RATE and PITCH commands seen
  } cases[] = {{0, 0, 0, "um", {}},
               {99, 0, 0, "tres", {}},
               {3, 450, 0, "tres", {"SET SELF RATE 100"}},
               {1, 0, 150, "um", {"SET SELF PITCH 50"}}};
  for (const auto& c : cases) {
    FakeSpeechd daemon({});
    UseDaemon(daemon);
    ASSERT_TRUE(EngineStart(c.voice, c.speed, c.pitch, 4)) << c.voice;
    EXPECT_TRUE(daemon.Saw("SET SELF OUTPUT_MODULE " + c.module)) << c.voice;
    std::vector<std::string> settings;
    for (const auto& cmd : daemon.Commands())
      if (cmd.rfind("SET SELF RATE", 0) == 0 || cmd.rfind("SET SELF PITCH ", 0) == 0) settings.push_back(cmd);
    EXPECT_EQ(settings, c.settings) << c.voice;
    EngineEnd();
  }
}

// Voices 0 and 4 are out of range, so they take the first ordered voice and RATE 0 despite speed
// 5. Voice 3 takes the third voice, and speed -3 becomes RATE -30.
TEST_F(VoiceTest, Sapi5VoiceNumberAndRate) {
  struct Case {
    int voice, speed;
    std::string voiceName, rate;
  } cases[] = {{0, 5, "Portuguese (Brazil)", "SET SELF RATE 0"},
               {4, 5, "Portuguese (Brazil)", "SET SELF RATE 0"},
               {3, 5, "Portuguese (Portugal)", "SET SELF RATE 50"},
               {2, -3, "Portuguese (Brazil)+Adam", "SET SELF RATE -30"}};
  for (const auto& c : cases) {
    FakeSpeechd daemon({});
    UseDaemon(daemon);
    // A pitch of 77 is passed so that the missing PITCH command shows that pitch is ignored, not
    // merely zero.
    ASSERT_TRUE(EngineStart(c.voice, c.speed, 77, 5)) << c.voice;
    EXPECT_TRUE(daemon.Saw("SET SELF SYNTHESIS_VOICE " + c.voiceName)) << c.voice;
    EXPECT_TRUE(daemon.Saw(c.rate)) << c.voice;
    EXPECT_FALSE(daemon.Saw("SET SELF PITCH")) << "the pitch has no effect";
    EngineEnd();
  }
}

// The blank text is never sent, so only two texts reach the daemon and WaitFor waits for exactly
// two.
TEST_F(VoiceTest, Sapi4SendsTrimmedTextsAndNothingForBlanks) {
  FakeSpeechd daemon({});
  UseDaemon(daemon);
  ASSERT_TRUE(EngineStart(1, 0, 0, 4));
  EngineSpeak("7");
  EngineSpeak("   \t");
  EngineSpeak("  Não sei  "_w);
  ASSERT_TRUE(WaitFor([&] { return daemon.Queued() >= 2; })) << ::testing::PrintToString(daemon.Commands());
  ASSERT_TRUE(WaitEngineIdle());
  EXPECT_EQ(daemon.Texts(), (std::vector<std::string>{"7.", "Não sei"}));
}

TEST_F(VoiceTest, Sapi4BusyFollowsTheNoticesAndStopResetsOnlyWhatRuns) {
  // With endAtOnce false the daemon holds each end notice until FinishAll, so the engine stays
  // busy for as long as the test wants.
  FakeSpeechd daemon({.endAtOnce = false});
  UseDaemon(daemon);
  ASSERT_TRUE(EngineStart(1, 0, 0, 4));
  EngineStop();  // nothing running: the engine is not called
  EngineSpeak("uma frase");
  ASSERT_TRUE(WaitFor([&] { return daemon.Queued() == 1; }));
  EXPECT_TRUE(EngineBusy(true));
  EXPECT_TRUE(EngineBusy(false));
  daemon.FinishAll();
  EXPECT_TRUE(WaitEngineIdle());
  // A stop after the end notice has come must not send CANCEL, which the zero count checks.
  EngineStop();
  EXPECT_EQ(CountStarting(daemon.Commands(), "CANCEL"), 0);

  EngineSpeak("outra frase");
  ASSERT_TRUE(WaitFor([&] { return daemon.Queued() == 2; }));
  EXPECT_TRUE(EngineBusy(false));
  // While speaking, a stop makes the engine idle at once. The CANCEL only reaches the daemon
  // later, hence the WaitFor.
  EngineStop();
  EXPECT_FALSE(EngineBusy(false));
  EXPECT_FALSE(EngineBusy(true));
  EXPECT_TRUE(WaitFor([&] { return daemon.Saw("CANCEL"); }));
}

TEST_F(VoiceTest, Sapi5BusyPostsTheWakeMessageWhileSpeakingOnly) {
  FakeSpeechd daemon({.endAtOnce = false});
  UseDaemon(daemon);
  ASSERT_TRUE(EngineStart(1, 0, 0, 5));
  EngineSpeak("");  // an empty text speaks a blank
  ASSERT_TRUE(WaitFor([&] { return daemon.Queued() == 1; }));
  EXPECT_EQ(daemon.Texts()[0], " ");
  // The first drain empties the queue, so the counts that follow see only what each EngineBusy
  // call posts. While speaking, every call posts exactly one wake message, whatever its argument.
  ConsoleDelay(200);  // the begin notice has come and its wake message is taken
  WakeMessagesQueued();
  EXPECT_TRUE(EngineBusy(false));
  EXPECT_EQ(WakeMessagesQueued(), 1);
  EXPECT_TRUE(EngineBusy(true));
  EXPECT_EQ(WakeMessagesQueued(), 1);

  daemon.FinishAll();
  EXPECT_TRUE(WaitEngineIdle());
  // After the end notice, EngineBusy posts nothing.
  WakeMessagesQueued();
  EXPECT_FALSE(EngineBusy(false));
  EXPECT_EQ(WakeMessagesQueued(), 0);

  // A stop purges the queue: nothing is left speaking.
  EngineSpeak("um");
  EngineSpeak("dois");
  ASSERT_TRUE(WaitFor([&] { return daemon.Queued() >= 2; }));
  EngineStop();
  EXPECT_FALSE(EngineBusy(false));
  EXPECT_TRUE(WaitFor([&] { return daemon.Saw("CANCEL"); }));
}

// Both kind 5 and kind 4 are checked. Destroying the daemon mid-speech must still let the engine
// reach idle within 20 s. Speaking afterwards and EngineEnd must then return despite the dead
// connection.
TEST_F(VoiceTest, ADaemonThatGoesAwayWhileSpeakingLeavesTheEngineIdle) {
  for (int kind : {5, 4}) {
    auto daemon = std::make_unique<FakeSpeechd>(FakeSpeechd::Options{.endAtOnce = false});
    UseDaemon(*daemon);
    ASSERT_TRUE(EngineStart(1, 0, 0, kind));
    EngineSpeak("uma frase longa");
    ASSERT_TRUE(WaitFor([&] { return daemon->Queued() == 1; }));
    EXPECT_TRUE(EngineBusy(false));
    daemon.reset();  // no end notice will ever come
    EXPECT_TRUE(WaitEngineIdle(20)) << kind;
    EngineSpeak("ninguém ouve");
    EngineEnd();
  }
}

TEST_F(VoiceTest, EnginesThatCannotStartGiveFalse) {
  // The socket path lies in an empty temp directory, so no daemon can answer there.
  setenv("SPEECHD_ADDRESS", ("unix_socket:" + (dir_ / "nobody.sock").string()).c_str(), 1);
  for (int kind : {5, 4}) EXPECT_FALSE(EngineStart(1, 0, 0, kind)) << kind;

  // A daemon with no voices of any kind, or no modules.
  {
    FakeSpeechd daemon({.modules = {}, .voices = {}});
    UseDaemon(daemon);
    EXPECT_FALSE(EngineStart(1, 0, 0, 5));
    EXPECT_FALSE(EngineStart(1, 0, 0, 4));
  }
  // A daemon that takes the connection and never answers (as one does without a sound
  // server): the start gives up instead of waiting for ever.
  FakeSpeechd mute({.mute = true});
  UseDaemon(mute);
  EXPECT_FALSE(EngineStart(1, 0, 0, 5));
}

// Each round writes a new INI for kind and speed and restarts the whole speech front end on it.
// Kind 5 with speed 12 gives RATE 0 and speed 7 gives RATE 70. Kind 4 with speed 450 still gives
// RATE 100.
TEST_F(VoiceTest, SpeedAboveTenBecomesZeroExceptForSapi4) {
  const std::string ini = (dir_ / "FALARE.INI").string();
  platform::SetConfigFileOverride(ini);
  struct Case {
    int kind, speed;
    std::string rate;
  } cases[] = {{5, 12, "SET SELF RATE 0"}, {5, 7, "SET SELF RATE 70"}, {4, 450, "SET SELF RATE 100"}};
  int n = 0;
  for (const auto& c : cases) {
    FakeSpeechd daemon({});
    UseDaemon(daemon);
    std::ofstream(ini, std::ios::trunc) << "[TRADUTOR]\nSAPI=Sim\n[SERVFALA]\nVOZ=1\nVELOCIDADE=" << c.speed
                                        << "\nTOM=0\nTIPOSAPI=" << c.kind << "\n";
    // Every rewrite is stamped one more second ahead, so each round's file has a later
    // modification time than the last.
    std::filesystem::last_write_time(ini, std::filesystem::file_time_type::clock::now() +
                                              std::chrono::seconds(++n));
    ResetSpeechForTests();
    InstallEngineBackends();
    InitSpeech(1, dir_.string());
    EXPECT_TRUE(EngineActive) << c.kind;
    EXPECT_TRUE(daemon.Saw(c.rate)) << c.kind << " " << c.speed;
    EndSpeech();
  }
  platform::SetConfigFileOverride("");
  ResetSpeechForTests();
}

// Reads the 16-bit mono samples of a WAV file written by the file wave device.
std::vector<std::int16_t> ReadWaveSamples(const std::filesystem::path& path, std::uint32_t* rate) {
  std::ifstream f(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  WaveData w;
  std::vector<std::int16_t> samples;
  if (!FindWaveData(bytes.data(), bytes.size(), w) || w.bits != 16) return samples;
  *rate = w.rate * w.channels;
  samples.resize(w.size / 2);
  std::memcpy(samples.data(), w.data, samples.size() * 2);
  return samples;
}

// The RMS is scaled to full scale, so 1.0 means a constant maximum level. An empty input gives 0
// rather than dividing by zero.
double Rms(const std::vector<std::int16_t>& s) {
  double sum = 0;
  for (std::int16_t v : s) sum += double(v) * v;
  return s.empty() ? 0 : std::sqrt(sum / s.size()) / 32768.0;
}

// Kind 54 speaks through espeak into a WAV file. The sentence must last between half a second and
// five seconds at an RMS above 0.02.
TEST_F(VoiceTest, EspeakSpeaksThroughWaveOutput) {
  const auto file = dir_ / "fala.wav";
  ASSERT_TRUE(platform::SetWaveDeviceChoice("file:" + file.string()));
  // The own voice's speed-ups stay off for this voice, and come back afterwards.
  WaveFaster = true;
  // Speed 12 is above the top of the scale that RatesMapToTheEnginesScales covers.
  ASSERT_TRUE(EngineStart(0, 12, 0, 54));
  EngineSpeak("Bom dia, tudo bem?");
  EXPECT_TRUE(WaitEngineIdle());
  EXPECT_TRUE(WaveFaster);
  // WaveFaster is cleared here so the flag set above does not carry into later tests.
  WaveFaster = false;
  EngineEnd();
  StopWave();
  ResetWaveOutputForTests();
  platform::SetWaveDeviceChoice("null");
  std::uint32_t rate = 0;
  const std::vector<std::int16_t> samples = ReadWaveSamples(file, &rate);
  ASSERT_GT(rate, 0u);
  EXPECT_GT(samples.size(), rate / 2) << "at least half a second of speech";
  EXPECT_LT(samples.size(), rate * 5);
  EXPECT_GT(Rms(samples), 0.02);
}

// The key comes from another thread 500 ms after the call. That is long enough for speech to have
// started but far short of the text's length.
TEST_F(VoiceTest, EspeakKeyStopsALongTextAndStaysWaiting) {
  const auto file = dir_ / "longa.wav";
  ASSERT_TRUE(platform::SetWaveDeviceChoice("file:" + file.string()));
  ASSERT_TRUE(EngineStart(1, 0, 0, 54));
  std::string text;
  // The sentence is repeated 25 times to build a text far longer than the time the key leaves for
  // speaking.
  for (int i = 0; i < 25; ++i) text += "O volume do alto-falante está em cinquenta por cento. ";
  std::thread key([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    PostToConsole(platform::MsgChar, 'x');
  });
  EngineSpeak(text);
  key.join();
  // The front-end's activity test: a waiting key ends the sound and the key stays.
  EXPECT_TRUE(WaitFor([] {
    // PumpMessages moves the posted key into the keyboard. Without it, KeyWaiting would not see
    // the key.
    PumpMessages();
    return KeyWaiting();
  }));
  EXPECT_FALSE(EngineBusy(false));
  EngineStop();
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(GetKey(), 'x');
  // The wave output is reset before the file is read back.
  EngineEnd();
  ResetWaveOutputForTests();
  platform::SetWaveDeviceChoice("null");
  std::uint32_t rate = 0;
  const std::vector<std::int16_t> samples = ReadWaveSamples(file, &rate);
  ASSERT_GT(rate, 0u);
  // The whole text lasts well over a minute; only what sounded before the key is there.
  EXPECT_LT(samples.size(), rate * 15);
}

}  // namespace
}  // namespace falare::testing
