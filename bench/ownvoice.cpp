// Own-voice synthesis speed against espeak-ng's: a 200-word text translated and concatenated by
// the own voice (database of speed level 3, built by `falare gen-data`), the sound going
// nowhere, and the same text (UTF-8) synthesized by espeak-ng's library with its Brazilian
// voice "pt-br" in synchronous mode, the samples discarded by its callback. Rounds alternate
// ours and the peer; warm-up rounds are not counted. The figure is the time for the text; the
// counters also give each side's sound length divided by the time it took (x real time).
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench/peer.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "speech/engines/diphone_db_builder.h"
#include "speech/engines/diphone_synth.h"
#include "speech/engines/diphone_translator.h"
#include "speech/frontend/word_voice.h"

namespace {

using namespace falare;
using namespace falare::bench;
namespace fs = std::filesystem;

constexpr int kWarmUp = 2;
constexpr int kRounds = 11;

std::string TwoHundredWords() {
  const std::string sentence =
      "O volume está em cinquenta por cento e a música continua tocando no quarto enquanto "
      "as crianças brincam na sala com os cachorros e os gatos da vizinha que chegou ontem ";
  std::string text;
  int words = 0;
  while (words < 200) {
    for (std::size_t i = 0, start = 0; i <= sentence.size() && words < 200; ++i) {
      if (i == sentence.size() || sentence[i] == ' ') {
        if (i > start) {
          text += sentence.substr(start, i - start) + " ";
          ++words;
        }
        start = i + 1;
      }
    }
  }
  return text;
}

void BM_OwnVoiceSynthesis200Words(benchmark::State& state) {
  const fs::path root = fs::temp_directory_path() / ("falare-bench-ownvoice-" + std::to_string(::getpid()));
  fs::create_directories(root / "letras");
  const std::string built = Cp1252ToUtf8(platform::MapPath("c:\\falwin\\som\\difones"));
  if (!platform::FileExists(built + "/DIFONES3.IND") || !platform::FileExists(built + "/regras.rgr")) {
    state.SkipWithError("no own-voice database: run `falare gen-data` first");
    return;
  }
  std::ofstream(root / "falare.ini") << "[TRADUTOR]\ndirLetras=" << (root / "letras").string()
                                     << "\nDIRDIFONES=" << built << "\n";
  platform::SetConfigFileOverride((root / "falare.ini").string());
  DiphoneDatabase = "DIFONES3";
  const VoiceLevelSettings s = DefaultVoiceSettings(3);
  SetDiphoneTuning(s.cut, s.minimum, s.wordGap);
  EspeakPeer peer;
  if (StartDiphoneSynthesizer() != 0 || !peer.Start("pt-br")) {
    state.SkipWithError("the own voice or espeak-ng's pt-br voice could not start");
    platform::SetConfigFileOverride("");
    fs::remove_all(root);
    return;
  }
  std::uint64_t bytes = 0;
  SetDiphoneSoundSink([&](const std::uint8_t* image) {
    bytes += image[40] | (image[41] << 8) | (image[42] << 16) | (std::uint64_t(image[43]) << 24);
  });
  const std::string utf8 = TwoHundredWords();
  const std::string text = Utf8ToCp1252(utf8);
  std::vector<double> ours, theirs, ourRt, theirRt;
  std::string units;
  for (auto _ : state) {
    for (int round = 0; round < kWarmUp + kRounds; ++round) {
      bytes = 0;
      const auto start = Clock::now();
      TranslateToDiphones(text, units);
      SpeakDiphones(units, false);
      const double took = Seconds(Clock::now() - start);
      double peerSound = 0;
      const double peerTook = peer.Whole(utf8, peerSound);
      if (round < kWarmUp) continue;
      ours.push_back(took);
      theirs.push_back(peerTook);
      ourRt.push_back(static_cast<double>(bytes) / 11025.0 / took);
      theirRt.push_back(peerSound / peerTook);
    }
    state.SetIterationTime(Median(ours));
  }
  SetDiphoneSoundSink(nullptr);
  EndDiphoneSynthesizer();
  platform::SetConfigFileOverride("");
  fs::remove_all(root);
  state.counters["ours_x_realtime"] = Median(ourRt);
  state.counters["peer_x_realtime"] = Median(theirRt);
  ReportPair(state, "own voice synthesis of 200 words", Median(ours) * 1000, Median(theirs) * 1000, "ms",
             "espeak-ng pt-br", ours.size(),
             "x real time: ours " + std::to_string(static_cast<int>(Median(ourRt))) + ", espeak-ng " +
                 std::to_string(static_cast<int>(Median(theirRt))));
}
BENCHMARK(BM_OwnVoiceSynthesis200Words)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
