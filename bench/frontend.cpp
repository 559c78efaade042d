// The speech front-end's own costs:
// - SpeakTextFirstBlock: from SpeakText of a ten-word sentence made of recorded words to the
//   first block of its sound reaching the device (null device, paced like a card). Two
//   sentences: "123 456" (ten number words, read as two sounds) and ten words spoken by a voice
//   that plays each word's recording.
// - KeyWaitProcessorTime: processor time used while the program waits 5 s for a key (GetKey on
//   the headless console, the key arriving from a timed script step). Waiting must block.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "console/console.h"
#include "console/keyboard.h"
#include "platform/console_device.h"
#include "platform/message_queue.h"
#include "platform/paths.h"
#include "platform/wave_device.h"
#include "speech/engines/wave_output_internal.h"
#include "speech/frontend/speech.h"
#include "speech/frontend/word_voice.h"

namespace {

using namespace falare;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

Clock::time_point FirstWrite{};

// Notes the first block and stops the sound there (a key), so each round is short.
class ProbedDevice final : public platform::WaveDevice {
 public:
  explicit ProbedDevice(std::unique_ptr<platform::WaveDevice> inner) : inner_(std::move(inner)) {}
  std::uint32_t Write(const std::uint8_t* d, std::uint32_t n, std::int64_t tag) override {
    std::uint32_t r = inner_->Write(d, n, tag);
    if (FirstWrite == Clock::time_point{}) {
      FirstWrite = Clock::now();
      PostToConsole(platform::MsgChar, 'x');
    }
    return r;
  }
  std::uint32_t Unprepare(std::int64_t tag) override { return inner_->Unprepare(tag); }
  void Reset() override { inner_->Reset(); }
  std::uint32_t Close() override { return inner_->Close(); }
  void SetLooping() override { inner_->SetLooping(); }
  std::uint64_t Serial() const override { return inner_->Serial(); }
  std::uint64_t BytesPlayed() const override { return inner_->BytesPlayed(); }

 private:
  std::unique_ptr<platform::WaveDevice> inner_;
};

// A voice whose words are all recorded: each word of a run is played from the letters directory.
class RecordedWordsVoice final : public WordVoice {
 public:
  std::int32_t Start() override {
    ReadLettersDirectory();
    return 0;
  }
  void End() override {}
  void SetTuning(std::int32_t, std::int32_t, std::int32_t) override {}
  void SpeakWords(std::string_view run) override {
    std::istringstream words{std::string(run)};
    for (std::string w; words >> w;) PlayMessageFile("_" + w);
  }
};

void WriteWav(const fs::path& path, std::uint32_t bytes) {
  std::vector<std::uint8_t> image(44 + bytes);
  InitWaveHeader(image.data(), static_cast<std::int32_t>(bytes), 11025, 8, 1);
  for (std::uint32_t i = 0; i < bytes; ++i) image[44 + i] = (i / 25) % 2 ? 150 : 106;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                              static_cast<std::streamsize>(image.size()));
}

struct Setup {
  fs::path dir = fs::temp_directory_path() / ("falare-bench-frontend-" + std::to_string(::getpid()));
  Setup() {
    fs::create_directories(dir / "letras");
    // Words of about half a second, as recorded words are.
    for (const char* w : {"cento", "e", "vinte", "tres", "quatroc", "cinquen", "seis", "o", "mixer",
                          "tem", "volume", "de", "som", "para", "ouvir", "agora"})
      WriteWav(dir / "letras" / (std::string("_") + w + ".wav"), 5500);
    std::ofstream(dir / "FALARE.INI") << "[TRADUTOR]\nDIRLETRAS=" << (dir / "letras").string() << "/\n";
    platform::SetConfigFileOverride((dir / "FALARE.INI").string());
    platform::SetWaveDeviceChoice("null");
    platform::SetWaveDeviceFactory([](const platform::WaveFormat& f, std::unique_ptr<platform::WaveDevice>& d) {
      std::unique_ptr<platform::WaveDevice> inner;
      if (std::uint32_t r = platform::OpenNullWaveDevice(f, inner)) return r;
      d = std::make_unique<ProbedDevice>(std::move(inner));
      return std::uint32_t{0};
    });
  }
  ~Setup() { fs::remove_all(dir); }
};

void StartFresh(std::unique_ptr<WordVoice> voice) {
  ResetConsoleForTests();
  SetConsoleDevice(platform::MakeHeadlessConsole({}));
  ResetWaveOutputForTests();
  ResetSpeechForTests();
  SetWordVoice(std::move(voice));
  InitSpeech(1, "");
}

void SpeakTextFirstBlock(benchmark::State& state, const char* sentence, bool recordedVoice) {
  Setup setup;
  StartFresh(recordedVoice ? std::make_unique<RecordedWordsVoice>() : nullptr);
  for (auto _ : state) {
    FirstWrite = {};
    const auto start = Clock::now();
    SpeakText(sentence);
    if (FirstWrite == Clock::time_point{}) {
      state.SkipWithError("no sound reached the device");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(FirstWrite - start).count());
    while (KeyWaiting()) GetKey();
  }
  ResetSpeechForTests();
  ResetWaveOutputForTests();
  ResetConsoleForTests();
}

void BM_SpeakTextFirstBlock_Numbers(benchmark::State& state) {
  SpeakTextFirstBlock(state, "123 456", false);
}
void BM_SpeakTextFirstBlock_RecordedVoice(benchmark::State& state) {
  SpeakTextFirstBlock(state, "o mixer tem volume de som para ouvir agora e", true);
}
BENCHMARK(BM_SpeakTextFirstBlock_Numbers)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpeakTextFirstBlock_RecordedVoice)->UseManualTime()->Unit(benchmark::kMicrosecond);

double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BM_KeyWaitProcessorTime(benchmark::State& state) {
  const fs::path script = fs::temp_directory_path() / ("falare-bench-keys-" + std::to_string(::getpid()));
  std::ofstream(script) << "wait:5000 x\n";
  for (auto _ : state) {
    ResetConsoleForTests();
    SetConsoleDevice(platform::MakeHeadlessConsole({script.string(), ""}));
    OpenConsole();
    const double cpuBefore = ProcessCpuSeconds();
    const auto wallBefore = Clock::now();
    const std::uint8_t key = GetKey();
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
    benchmark::DoNotOptimize(key);
    state.counters["cpu_ms"] = cpu * 1000;
    state.counters["wall_ms"] = wall * 1000;
    state.counters["cpu_share_pct"] = wall > 0 ? 100 * cpu / wall : 0;
  }
  ResetConsoleForTests();
  fs::remove(script);
}
BENCHMARK(BM_KeyWaitProcessorTime)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
