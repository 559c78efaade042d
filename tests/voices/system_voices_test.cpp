// The system voices on the test servers (scripts/servers.sh): a private PulseAudio whose null
// sink's monitor is recorded, and a private Speech Dispatcher speaking through it. Skipped when
// those servers are not running.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "console/console.h"
#include "console/keyboard.h"
#include "platform/console_device.h"
#include "platform/message_queue.h"
#include "platform/wave_device.h"
#include "speech/engines/engine_backends.h"
#include "speech/engines/sapi4_backend.h"
#include "speech/engines/sapi5_backend.h"
#include "speech/engines/wave_output.h"
#include "speech/engines/wave_output_internal.h"
#include "speech/frontend/external_engine.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace falare::testing {
namespace {

bool ServersRunning() { return std::getenv("FALARE_TEST_SPEECHD") && std::getenv("FALARE_TEST_PULSE"); }

// Records the null sink's monitor with parec. A low-latency recorder is opened a second before
// the speech, since an idle null sink delays the first sound of a new stream.
class MonitorRecorder {
 public:
  explicit MonitorRecorder(std::filesystem::path file) : file_(std::move(file)) {
    std::string f = file_.string();
    const char* argv[] = {"parec", "--latency-msec=20", "-d", "falso.monitor", "--file-format=wav",
                          f.c_str(), nullptr};
    if (posix_spawnp(&pid_, "parec", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = 0;
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  ~MonitorRecorder() { Stop(); }
  bool Running() const { return pid_ > 0; }
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
  }

  // Seconds from the first to the last 20 ms window louder than a whisper; 0 when silent.
  double LoudSpan() const {
    std::ifstream in(file_, std::ios::binary);
    std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t pos = 12, data = 0;
    std::uint32_t rate = 0;
    std::uint16_t channels = 0;
    while (pos + 8 <= b.size()) {
      std::uint32_t size;
      std::memcpy(&size, &b[pos + 4], 4);
      if (std::memcmp(&b[pos], "fmt ", 4) == 0 && pos + 24 <= b.size()) {
        std::memcpy(&channels, &b[pos + 10], 2);
        std::memcpy(&rate, &b[pos + 12], 4);
      }
      if (std::memcmp(&b[pos], "data", 4) == 0) {
        data = pos + 8;
        break;
      }
      pos += 8 + size;
    }
    if (!data || !rate || !channels) return 0;
    const std::size_t frames = (b.size() - data) / (2 * channels);
    const std::size_t window = rate / 50;
    long first = -1, last = -1;
    for (std::size_t w = 0; (w + 1) * window <= frames; ++w) {
      double sum = 0;
      for (std::size_t i = w * window; i < (w + 1) * window; ++i) {
        std::int16_t v;
        std::memcpy(&v, &b[data + i * 2 * channels], 2);
        sum += double(v) * v;
      }
      if (std::sqrt(sum / window) / 32768.0 > 0.01) {
        if (first < 0) first = static_cast<long>(w);
        last = static_cast<long>(w);
      }
    }
    return first < 0 ? 0 : (last - first + 1) / 50.0;
  }

 private:
  std::filesystem::path file_;
  pid_t pid_ = 0;
};

// Tests that record the test server's monitor take this lock, so that one test's sound does not
// land in another's recording.
class MonitorLock {
 public:
  MonitorLock() {
    const char* run = std::getenv("XDG_RUNTIME_DIR");
    fd_ = open((std::string(run ? run : "/tmp") + "/falare-monitor.lock").c_str(), O_CREAT | O_RDWR, 0600);
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~MonitorLock() {
    if (fd_ >= 0) close(fd_);
  }

 private:
  int fd_ = -1;
};

class SystemVoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ServersRunning()) GTEST_SKIP() << "no private PulseAudio and Speech Dispatcher";
    lock_ = std::make_unique<MonitorLock>();
    ResetConsoleForTests();
    SetConsoleDevice(platform::MakeHeadlessConsole({}));
    ResetKeyboardForTests();
    ResetEngineForTests();
    ASSERT_TRUE(platform::SetWaveDeviceChoice("auto"));
    ResetWaveOutputForTests();
    InstallEngineBackends();
  }
  void TearDown() override {
    EngineEnd();
    ResetEngineForTests();
    StopWave();
    ResetWaveOutputForTests();
    ResetConsoleForTests();
    lock_.reset();
  }

  // Polls as the front-end does until the engine is idle (bounded so a broken engine cannot
  // hang the test run).
  static bool WaitEngineIdle(int seconds = 60) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (EngineBusy(false)) {
      if (std::chrono::steady_clock::now() > until) return false;
      ConsoleDelay(10);
    }
    return true;
  }

  // Speaks a short text, which must be heard, and a long one, which a key arriving a second and
  // a half into it must stop at once while the key stays queued.
  void SpeakAndStopByKey(int kind) {
    ASSERT_TRUE(EngineStart(0, 0, 0, kind)) << kind;
    {
      MonitorRecorder rec(dir_ / "curta.wav");
      ASSERT_TRUE(rec.Running());
      EngineSpeak("Programa de Ajuste de Volume");
      EXPECT_TRUE(WaitEngineIdle());
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      rec.Stop();
      EXPECT_GT(rec.LoudSpan(), 0.8) << "the short text was not heard";
    }
    MonitorRecorder rec(dir_ / "longa.wav");
    std::string text;
    for (int i = 0; i < 12; ++i) text += "O volume do alto-falante está em cinquenta por cento. ";
    std::thread key([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      PostToConsole(platform::MsgChar, 'x');
    });
    EngineSpeak(text);
    // The front-end's activity test and stop: a waiting key stops the engine.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!KeyWaiting() && std::chrono::steady_clock::now() < until) {
      EngineBusy(false);
      ConsoleDelay(10);
    }
    key.join();
    ASSERT_TRUE(KeyWaiting());
    StopWave();
    EngineStop();
    EXPECT_FALSE(EngineBusy(false));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    rec.Stop();
    EXPECT_TRUE(KeyWaiting()) << "the key stays for its reader";
    const double span = rec.LoudSpan();
    EXPECT_GT(span, 0.5) << "the long text was not heard";
    // The whole text takes about forty seconds; it must end soon after the key.
    EXPECT_LT(span, 5.0) << "the key did not stop the speech";
  }

  test::TempDir tmp_{"falare-sysvoices"};  // removed when the test object goes, after TearDown
  std::filesystem::path dir_ = tmp_.path();
  std::unique_ptr<MonitorLock> lock_;
};

TEST_F(SystemVoiceTest, SpeechDispatcherVoiceSpeaksAndAKeyStopsIt) { SpeakAndStopByKey(5); }

TEST_F(SystemVoiceTest, EspeakVoiceSpeaksAndAKeyStopsIt) { SpeakAndStopByKey(54); }

TEST_F(SystemVoiceTest, EngineModesAreTheOutputModulesByNumber) {
  // The test daemon's modules, in its configuration's order.
  struct Case {
    int voice;
    std::string module;
  } cases[] = {{0, "espeak-ng"}, {2, "espeak-ng-mbrola"}, {99, "espeak-ng-mbrola"}};
  for (const auto& c : cases) {
    platform::SpeechDispatcherSession* session = nullptr;
    auto engine = MakeSapi4Backend([&session] {
      auto s = OpenSystemSpeechDispatcher();
      session = s.get();
      return s;
    });
    ASSERT_TRUE(engine->Start(c.voice, 0, 0)) << c.voice;
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->OutputModule(), c.module) << c.voice;
    engine->End();
  }
  // Speech through the engine modes: busy while the daemon says it speaks, then idle.
  ASSERT_TRUE(EngineStart(1, 0, 0, 4));
  MonitorRecorder rec(dir_ / "modo.wav");
  EngineSpeak("Mixer fechado");
  EXPECT_TRUE(EngineBusy(false));
  EXPECT_TRUE(WaitEngineIdle());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  rec.Stop();
  EXPECT_GT(rec.LoudSpan(), 0.3);
}

}  // namespace
}  // namespace falare::testing
