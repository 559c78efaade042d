#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

#include "platform/loop_sound.h"
#include "platform/wave_block_queue.h"
#include "wave_fixture.h"

extern char** environ;

namespace falare::testing {
namespace {

using platform::Message;
using platform::WaveFormat;

// The next wave notice on the console's queue (other messages are dropped); false after 5 s.
bool NextNotice(Message& m, int timeoutMs = 5000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < until) {
    if (!platform::ConsoleQueue().Wait(50)) continue;
    if (platform::ConsoleQueue().Take(m) && m.id == platform::MsgWaveDone) return true;
  }
  return false;
}

std::vector<std::uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t Le32(const std::vector<std::uint8_t>& v, std::size_t at) {
  return v[at] | (v[at + 1] << 8) | (v[at + 2] << 16) | (static_cast<std::uint32_t>(v[at + 3]) << 24);
}

std::vector<std::uint8_t> Sine16(double seconds, std::uint32_t rate, double hz = 440) {
  std::vector<std::uint8_t> v;
  auto n = static_cast<std::size_t>(seconds * rate);
  for (std::size_t i = 0; i < n; ++i)
    Put16(v, static_cast<std::uint16_t>(static_cast<std::int16_t>(
                 std::lround(16000 * std::sin(2 * M_PI * hz * i / rate)))));
  return v;
}

std::vector<std::uint8_t> Sine8(double seconds, std::uint32_t rate, double hz = 440) {
  std::vector<std::uint8_t> v;
  auto n = static_cast<std::size_t>(seconds * rate);
  for (std::size_t i = 0; i < n; ++i)
    v.push_back(static_cast<std::uint8_t>(128 + std::lround(64 * std::sin(2 * M_PI * hz * i / rate))));
  return v;
}

// A sound card's stream takes about 23 ms at a time at every rate the program plays (a larger
// buffer delays every key's sound; the own voice's 11025 Hz once got 46 ms).
TEST(WaveDevice, StreamBufferIsAbout23MsAtEveryRate) {
  const struct {
    std::uint32_t rate, frames;
  } cases[] = {{11025, 256}, {16000, 368}, {16537, 384}, {22050, 512}, {44100, 1016}, {48000, 1104}};
  for (const auto& c : cases) EXPECT_EQ(platform::StreamBufferFrames(c.rate), c.frames) << c.rate;
  for (std::uint32_t rate = 4000; rate <= 192000; rate += 25) {
    const std::uint32_t frames = platform::StreamBufferFrames(rate);
    EXPECT_EQ(frames % 8, 0u) << rate;
    const double ms = 1000.0 * frames / rate;
    EXPECT_GE(ms, 23.0) << rate;
    EXPECT_LT(ms, 23.0 + 8000.0 / rate + 0.001) << rate;  // rounded up to 8 frames, no more
  }
  // Rates far outside: a buffer SDL accepts.
  EXPECT_EQ(platform::StreamBufferFrames(100), 64u);
  EXPECT_EQ(platform::StreamBufferFrames(384000), 8192u);
}

TEST(WaveDevice, NullDeviceGivesBlocksBackInOrder) {
  platform::ConsoleQueue().Clear();
  std::unique_ptr<platform::WaveDevice> d;
  ASSERT_EQ(platform::OpenNullWaveDevice({8000, 8, 1}, d), 0u);
  std::vector<std::uint8_t> shortBlock(80, 128), longBlock(8000, 128);
  d->Write(shortBlock.data(), 80, 1);
  d->Write(longBlock.data(), 8000, 2);
  d->Write(longBlock.data(), 8000, 3);
  Message m;
  ASSERT_TRUE(NextNotice(m));
  EXPECT_EQ(m.lparam, 1);
  EXPECT_EQ(m.wparam, d->Serial());
  EXPECT_EQ(d->Unprepare(1), 0u);
  EXPECT_EQ(d->Unprepare(3), platform::WaveErrStillPlaying);
  // Reset gives back the rest at once, in order, before it returns.
  d->Reset();
  ASSERT_TRUE(platform::ConsoleQueue().Take(m));
  EXPECT_EQ(m.lparam, 2);
  ASSERT_TRUE(platform::ConsoleQueue().Take(m));
  EXPECT_EQ(m.lparam, 3);
  EXPECT_FALSE(platform::ConsoleQueue().Take(m));
  EXPECT_EQ(d->Unprepare(3), 0u);
  EXPECT_GE(d->BytesPlayed(), 80u);
  EXPECT_LT(d->BytesPlayed(), 16080u);
  d->Close();
  EXPECT_EQ(d->Unprepare(3), platform::WaveErrInvalHandle);
  EXPECT_FALSE(platform::ConsoleQueue().Take(m));
}

TEST(WaveDevice, Choices) {
  std::string error;
  EXPECT_FALSE(platform::SetWaveDeviceChoice("loud", &error));
  EXPECT_NE(error, "");
  EXPECT_FALSE(platform::SetWaveDeviceChoice("file:/nonexistent-dir/x.wav", &error));
  EXPECT_NE(error.find("/nonexistent-dir/x.wav"), std::string::npos);
  EXPECT_TRUE(platform::SetWaveDeviceChoice("null"));
  std::unique_ptr<platform::WaveDevice> d;
  for (WaveFormat bad : {WaveFormat{11025, 12, 1}, WaveFormat{11025, 8, 3}, WaveFormat{0, 8, 1}})
    EXPECT_EQ(platform::WaveOutOpen(bad, d), platform::WaveErrBadFormat);
  EXPECT_EQ(platform::WaveOutOpen({11025, 8, 1}, d), 0u);
  EXPECT_TRUE(platform::SetWaveDeviceChoice("auto"));
}

TEST(WaveDevice, FileDeviceWritesOneWaveFile) {
  platform::ConsoleQueue().Clear();
  test::TempDir tmp("falare-wave-file");  // the file goes with it, also when a check stops the test
  const auto path = tmp / "out.wav";
  ASSERT_TRUE(platform::SetWaveDeviceChoice("file:" + path.string()));
  std::unique_ptr<platform::WaveDevice> d;
  Message m;
  // The first sound sets the file's format.
  std::vector<std::uint8_t> first = Sine8(0.1, 11025);
  ASSERT_EQ(platform::WaveOutOpen({11025, 8, 1}, d), 0u);
  d->Write(first.data(), static_cast<std::uint32_t>(first.size()), 1);
  ASSERT_TRUE(NextNotice(m));
  d->Close();
  // A later sound in another format is converted: 0.1 s of a constant half-scale level.
  std::vector<std::uint8_t> second;
  for (int i = 0; i < 2205 * 2; ++i) Put16(second, 16384);
  ASSERT_EQ(platform::WaveOutOpen({22050, 16, 2}, d), 0u);
  d->Write(second.data(), static_cast<std::uint32_t>(second.size()), 1);
  ASSERT_TRUE(NextNotice(m));
  d->Close();
  platform::SetWaveDeviceChoice("auto");

  auto bytes = ReadAll(path.string());
  ASSERT_GE(bytes.size(), 44u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
  EXPECT_EQ(Le32(bytes, 4), bytes.size() - 8);
  EXPECT_EQ(Le32(bytes, 24), 11025u);
  EXPECT_EQ(bytes[22], 1);
  EXPECT_EQ(bytes[34], 8);
  EXPECT_EQ(Le32(bytes, 40), bytes.size() - 44);
  ASSERT_GE(bytes.size(), 44 + first.size() + 1000);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), bytes.begin() + 44));
  std::size_t converted = bytes.size() - 44 - first.size();
  EXPECT_NEAR(static_cast<double>(converted), 1102, 3);
  EXPECT_NEAR(bytes[44 + first.size() + 500], 192, 1);
}

TEST(WaveDevice, FileDeviceOfAToolWritesAtOnce) {
  platform::ConsoleQueue().Clear();
  test::TempDir tmp("falare-wave-file");
  const auto path = tmp / "fast.wav";
  ASSERT_TRUE(platform::SetWaveDeviceChoice("file:" + path.string()));
  platform::SetWaveFilePaced(false);
  std::unique_ptr<platform::WaveDevice> d;
  ASSERT_EQ(platform::WaveOutOpen({11025, 8, 1}, d), 0u);
  // A minute of sound comes back long before a card could have played it.
  std::vector<std::uint8_t> minute = Sine8(60, 11025);
  d->Write(minute.data(), static_cast<std::uint32_t>(minute.size()), 7);
  Message m;
  ASSERT_TRUE(NextNotice(m, 10000));
  EXPECT_EQ(m.lparam, 7);
  d->Close();
  platform::SetWaveFilePaced(true);
  platform::SetWaveDeviceChoice("auto");
  auto bytes = ReadAll(path.string());
  ASSERT_EQ(bytes.size(), 44 + minute.size());
  EXPECT_TRUE(std::equal(minute.begin(), minute.end(), bytes.begin() + 44));
}

// Opens two devices where no sound server can be reached; the exit code tells whether both
// opened (as null devices).
[[noreturn]] void OpenTwiceWithoutSoundServer() {
  setenv("PULSE_SERVER", "unix:/nonexistent/native", 1);
  unsetenv("SDL_AUDIODRIVER");
  platform::SetWaveDeviceChoice("auto");
  std::unique_ptr<platform::WaveDevice> first;
  std::unique_ptr<platform::WaveDevice> second;
  bool ok = platform::WaveOutOpen({11025, 8, 1}, first) == 0 && first;
  first.reset();
  ok = ok && platform::WaveOutOpen({22050, 16, 2}, second) == 0 && second;
  std::exit(ok ? 0 : 1);
}

TEST(WaveDeviceDeathTest, AutoFallsBackToNullWithANotice) {
  std::ifstream cards("/proc/asound/cards");
  std::string line;
  if (cards && std::getline(cards, line) && line.find("no soundcards") == std::string::npos)
    GTEST_SKIP() << "this machine has a sound card";
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: SDL audio not yet started
  EXPECT_EXIT(OpenTwiceWithoutSoundServer(), ::testing::ExitedWithCode(0), "^falare: nenhum dispositivo de som pôde ser aberto \\([^\n]*\\); o programa segue sem som\n$");
}

// ---- Through the whole player

TEST_F(WaveTest, KeyStopsALongSoundAndStaysWaiting) {
  platform::SetWaveDeviceFactory({});
  std::vector<std::string> choices = {"null"};
  if (std::getenv("FALARE_TEST_PULSE")) choices.push_back("auto");
  for (const auto& choice : choices) {
    ASSERT_TRUE(platform::SetWaveDeviceChoice(choice));
    std::string path = WriteFile("long.wav", MakeWave(Sine8(10, 11025), 11025, 8, 1));
    std::thread presser([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      PostToConsole(platform::MsgChar, 'x');
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(PlayWaveFile(path), 0) << choice;
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    presser.join();
    EXPECT_LT(seconds, 5.0) << choice;  // the file lasts 10 s
    EXPECT_FALSE(WaveDeviceIsOpen()) << choice;
    EXPECT_EQ(QueuedBlocks, 0) << choice;
    ASSERT_TRUE(KeyWaiting()) << choice;
    EXPECT_EQ(GetKey(), 'x') << choice;
  }
}

// Records the private PulseAudio server's null sink while a file plays through SDL.
class Recorder {
 public:
  explicit Recorder(const std::string& path) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const char* argv[] = {"parec", "--latency-msec=20", "-d", "falso.monitor", "--format=s16le",
                          "--rate=22050", "--channels=1", "--raw", nullptr};
    ok_ = posix_spawnp(&pid_, "parec", &actions, nullptr, const_cast<char**>(argv), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Recorder() { Stop(); }
  bool ok() const { return ok_; }
  void Stop() {
    if (!ok_ || pid_ <= 0) return;
    kill(pid_, SIGINT);
    int status;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool ok_ = false;
};

// Starts a recorder of the null sink and waits until it delivers sound; an idle null sink then
// needs a moment before a new stream is heard without delay.
std::unique_ptr<Recorder> StartRecorder(const std::string& path) {
  auto recorder = std::make_unique<Recorder>(path);
  if (!recorder->ok()) return nullptr;
  for (int i = 0; i < 100; ++i) {
    std::error_code ec;
    if (std::filesystem::file_size(path, ec) >= 4000) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  return recorder;
}

// Seconds from the first to the last loud sample of a recording, and their loudness (RMS).
struct Heard {
  double seconds = 0;
  double rms = 0;
  bool any = false;
};

Heard Analyse(const std::string& path) {
  auto raw = ReadAll(path);
  std::vector<int> samples;
  for (std::size_t i = 0; i + 1 < raw.size(); i += 2)
    samples.push_back(static_cast<std::int16_t>(raw[i] | (raw[i + 1] << 8)));
  long first = -1, last = -1;
  for (std::size_t i = 0; i < samples.size(); ++i)
    if (std::abs(samples[i]) > 2000) {
      if (first < 0) first = static_cast<long>(i);
      last = static_cast<long>(i);
    }
  Heard h;
  if (first < 0) return h;
  double energy = 0;
  for (long i = first; i <= last; ++i) energy += double(samples[i]) * samples[i];
  h.any = true;
  h.seconds = double(last - first) / 22050;
  h.rms = std::sqrt(energy / double(last - first + 1));
  return h;
}

TEST_F(WaveTest, PlaysThroughTheSoundServer) {
  if (!std::getenv("FALARE_TEST_PULSE")) GTEST_SKIP() << "no private PulseAudio server (scripts/test starts one)";
  platform::SetWaveDeviceFactory({});
  ASSERT_TRUE(platform::SetWaveDeviceChoice("auto"));
  const struct {
    std::uint32_t rate;
    std::uint16_t bits;
    double seconds;
  } cases[] = {{22050, 16, 1.0}, {11025, 8, 1.5}};
  for (const auto& c : cases) {
    std::string recording = (dir_ / "rec.raw").string();
    auto recorder = StartRecorder(recording);
    ASSERT_TRUE(recorder);
    auto pcm = c.bits == 16 ? Sine16(c.seconds, c.rate) : Sine8(c.seconds, c.rate);
    EXPECT_EQ(PlayWaveFile(WriteFile("tone.wav", MakeWave(pcm, c.rate, c.bits, 1))), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    recorder->Stop();
    Heard h = Analyse(recording);
    ASSERT_TRUE(h.any) << "the recording is silent";
    // Loose bounds: a loaded machine stretches playback with underruns.
    EXPECT_NEAR(h.seconds, c.seconds, 0.35) << c.rate;
    EXPECT_GT(h.rms, 3000) << c.rate;
  }
}

// The longest stretch of silence between the first and the last loud sample of a recording.
double LongestHole(const std::string& path) {
  auto raw = ReadAll(path);
  long first = -1, last = -1, longest = 0;
  for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
    if (std::abs(static_cast<std::int16_t>(raw[i] | (raw[i + 1] << 8))) <= 2000) continue;
    const long at = static_cast<long>(i / 2);
    if (last >= 0) longest = std::max(longest, at - last);
    if (first < 0) first = at;
    last = at;
  }
  return first < 0 ? -1 : double(longest) / 22050;
}

TEST_F(WaveTest, SoundsPlayedOneAfterAnotherFollowWithoutAGap) {
  if (!std::getenv("FALARE_TEST_PULSE")) GTEST_SKIP() << "no private PulseAudio server (scripts/test starts one)";
  platform::SetWaveDeviceFactory({});
  ASSERT_TRUE(platform::SetWaveDeviceChoice("auto"));
  // One tone cut in six files, each played to its end (the device closes after each), as the
  // pieces of one sentence are; a second round after a pause, then a different format between.
  const std::string recording = (dir_ / "pieces.raw").string();
  auto recorder = StartRecorder(recording);
  ASSERT_TRUE(recorder);
  const auto tone = Sine16(1.2, 22050);
  std::vector<std::string> pieces;
  for (int i = 0; i < 6; ++i) {
    const std::size_t n = tone.size() / 6 / 2 * 2;
    std::vector<std::uint8_t> part(tone.begin() + i * n, tone.begin() + (i + 1) * n);
    pieces.push_back(WriteFile("piece" + std::to_string(i) + ".wav", MakeWave(part, 22050, 16, 1)));
  }
  for (const auto& piece : pieces) EXPECT_EQ(PlayWaveFile(piece), 0);
  EXPECT_FALSE(WaveDeviceIsOpen());
  // Until the recorder has had the end of the sound (a bounded wait, not a pause to judge by).
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < until) {
    Heard h = Analyse(recording);
    if (h.any && h.seconds > 1.1) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  recorder->Stop();
  Heard h = Analyse(recording);
  ASSERT_TRUE(h.any) << "the recording is silent";
  EXPECT_NEAR(h.seconds, 1.2, 0.06);
  EXPECT_LT(LongestHole(recording), 0.02);
}

TEST_F(WaveTest, LoopingSoundRepeatsUntilStopped) {
  if (!std::getenv("FALARE_TEST_PULSE")) GTEST_SKIP() << "no private PulseAudio server (scripts/test starts one)";
  ASSERT_TRUE(platform::SetWaveDeviceChoice("auto"));
  std::string recording = (dir_ / "loop.raw").string();
  auto recorder = StartRecorder(recording);
  ASSERT_TRUE(recorder);
  platform::PlayLoopingSound(MakeWave(Sine8(0.25, 11025), 11025, 8, 1));  // a quarter second
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  platform::StopLoopingSound();
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  recorder->Stop();
  Heard h = Analyse(recording);
  ASSERT_TRUE(h.any) << "the recording is silent";
  EXPECT_NEAR(h.seconds, 1.2, 0.4);
}

TEST(LoopingSound, NeverBlocksAndIgnoresBadImages) {
  // Not a sound, stopping what does not play, replacing a sound: all harmless.
  platform::StopLoopingSound();
  platform::PlayLoopingSound({1, 2, 3});
  platform::PlayLoopingSound({});
  platform::PlayLoopingSound(MakeWave(Sine8(0.1, 11025), 11025, 8, 1));
  platform::PlayLoopingSound(MakeWave(Sine16(0.1, 8000), 8000, 16, 1));
  platform::StopLoopingSound();
  // A looping sound never posts wave notices.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  platform::Message m;
  while (platform::ConsoleQueue().Take(m)) EXPECT_NE(m.id, platform::MsgWaveDone);
}

}  // namespace
}  // namespace falare::testing
