// The own voice's reader of recorded letters: a unit "_A" makes the diphone synthesizer read
// the letters directory's _65.wav (the input) into its sound buffer.
#include "speech/engines/diphone_synth.h"
#include "speech/frontend/word_voice.h"
#include "platform/paths.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace falare;
  static const std::string path = [] {
    fuzz::QuietProgram();
    const std::string ini = fuzz::ScratchPath("FALARE.INI");
    fuzz::WriteFile(fuzz::ScratchPath("difones/DIFONES2.IND"), "");
    fuzz::WriteFile(fuzz::ScratchPath("difones/DIFONES2.DIF"), "");
    fuzz::WriteFile(fuzz::ScratchPath("difones/regras.rgr"), "");
    fuzz::WriteFile(fuzz::ScratchPath("difones/portug.exc"), "");
    fuzz::WriteFile(ini, "[TRADUTOR]\nDIRLETRAS=" + fuzz::ScratchPath("letras/") + "\nDIRDIFONES=" +
                             fuzz::ScratchPath("difones/") + "\n");
    platform::SetConfigFileOverride(ini);
    DiphoneDatabase = "DIFONES2";
    SetDiphoneSoundSink([](const std::uint8_t*) {});
    if (StartDiphoneSynthesizer() != 0) std::abort();
    return fuzz::ScratchPath("letras/_65.wav");
  }();
  fuzz::WriteFile(path, fuzz::AsText(data, size));
  SpeakDiphones("_A _A", true);
  TakeDiphoneUnitCounts();
  return 0;
}
