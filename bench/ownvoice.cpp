// Own-voice synthesis of a 200-word text: translation and concatenation, the sound going
// nowhere. Uses the built database of speed level 3 when the data root has one, else a
// database of the same inventory with units of typical length. The counter x_realtime is the
// length of the sound made divided by the time it took (it must stay above 100).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/paths.h"
#include "platform/text.h"
#include "speech/engines/diphone_db_builder.h"
#include "speech/engines/diphone_synth.h"
#include "speech/engines/diphone_translator.h"
#include "speech/frontend/word_voice.h"

namespace {

using namespace falare;
namespace fs = std::filesystem;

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
  return Utf8ToCp1252(text);
}

void BM_OwnVoice200Words(benchmark::State& state) {
  const fs::path root = fs::temp_directory_path() / ("bench-ownvoice-" + std::to_string(::getpid()));
  fs::create_directories(root / "letras");
  fs::create_directories(root / "difones");
  const std::string rules = platform::DataRoot() + "/difones/";
  const std::string built = Cp1252ToUtf8(platform::MapPath("c:\\falwin\\som\\difones"));
  std::string dir = (root / "difones").string();
  if (platform::FileExists(built + "/DIFONES3.IND") && platform::FileExists(built + "/regras.rgr")) {
    dir = built;
  } else {
    std::vector<DiphoneUnit> units;
    for (const std::string& n : DiphoneInventory()) units.emplace_back(n, std::vector<std::uint8_t>(1800, 140));
    std::string error;
    WriteDiphoneDatabase((root / "difones" / "DIFONES3").string(), units, error);
    fs::copy_file(rules + "regras.rgr", root / "difones" / "regras.rgr", fs::copy_options::overwrite_existing);
    fs::copy_file(rules + "portug.exc", root / "difones" / "portug.exc", fs::copy_options::overwrite_existing);
  }
  std::ofstream(root / "falare.ini") << "[TRADUTOR]\ndirLetras=" << (root / "letras").string()
                                     << "\nDIRDIFONES=" << dir << "\n";
  platform::SetConfigFileOverride((root / "falare.ini").string());
  DiphoneDatabase = "DIFONES3";
  const VoiceLevelSettings s = DefaultVoiceSettings(3);
  SetDiphoneTuning(s.cut, s.minimum, s.wordGap);
  if (StartDiphoneSynthesizer() != 0) {
    state.SkipWithError("the own voice could not start");
    return;
  }
  std::uint64_t bytes = 0;
  SetDiphoneSoundSink([&](const std::uint8_t* image) {
    bytes += image[40] | (image[41] << 8) | (image[42] << 16) | (std::uint64_t(image[43]) << 24);
  });
  const std::string text = TwoHundredWords();
  std::string units;
  for (auto _ : state) {
    TranslateToDiphones(text, units);
    SpeakDiphones(units, false);
  }
  const double seconds = static_cast<double>(bytes) / 11025.0 / static_cast<double>(state.iterations());
  state.counters["sound_s"] = seconds;
  state.counters["x_realtime"] =
      benchmark::Counter(seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  SetDiphoneSoundSink(nullptr);
  EndDiphoneSynthesizer();
  platform::SetConfigFileOverride("");
  fs::remove_all(root);
}
BENCHMARK(BM_OwnVoice200Words)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
