// The own voice's unit database: the input is an index (.IND, length in the first two bytes)
// and its sound data (.DIF, the rest). The synthesizer is started on them and speaks the units
// the index names and a translated sentence.
#include <algorithm>

#include "speech/engines/diphone_synth.h"
#include "speech/engines/diphone_translator.h"
#include "speech/frontend/word_voice.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace falare;
  static const std::string sentence = [] {
    fuzz::QuietProgram();
    const std::string ini = fuzz::ScratchPath("FALARE.INI");
    fuzz::WriteFile(fuzz::ScratchPath("difones/regras.rgr"), fuzz::ReadSourceFile("data/difones/regras.rgr"));
    fuzz::WriteFile(fuzz::ScratchPath("difones/portug.exc"), fuzz::ReadSourceFile("data/difones/portug.exc"));
    fuzz::WriteFile(fuzz::ScratchPath("letras/.keep"), "");
    fuzz::WriteFile(ini, "[TRADUTOR]\nDIRLETRAS=" + fuzz::ScratchPath("letras/") + "\nDIRDIFONES=" +
                             fuzz::ScratchPath("difones/") + "\n");
    platform::SetConfigFileOverride(ini);
    DiphoneDatabase = "DIFONES2";
    SetDiphoneSoundSink([](const std::uint8_t*) {});
    return TranslateToDiphones(Utf8ToCp1252("O rato roeu a roupa do rei, são João; ação: pães."));
  }();
  auto [index, sound] = fuzz::SplitTwo(fuzz::AsText(data, size));
  fuzz::WriteFile(fuzz::ScratchPath("difones/DIFONES2.IND"), index);
  fuzz::WriteFile(fuzz::ScratchPath("difones/DIFONES2.DIF"), sound);
  if (StartDiphoneSynthesizer() != 0) return 0;
  // The units the index itself names, as unit text (names start with "$").
  std::string units;
  for (std::size_t r = 0; r + 15 <= index.size() && r < 15 * 16; r += 15) {
    const std::size_t n = std::min<std::size_t>(static_cast<unsigned char>(index[r]), 8);
    std::string name(index.substr(r + 1, n));
    if (!name.empty() && name[0] == '$') name.erase(0, 1);
    std::erase_if(name, [](char c) { return c == ' ' || c == '[' || c == ']' || c == '/' || c == '_'; });
    if (!name.empty()) units += "[" + name + "] ";
  }
  SetDiphoneTuning(400, 0, 100);
  SpeakDiphones(units, false);
  SpeakDiphones(sentence, false);
  SpeakDiphones(sentence, false, false);
  TakeDiphoneUnitCounts();
  return 0;
}
