// Wave output's file reader: a RIFF/WAVE file played to its end, plain and with the periods cut
// and the faster setting, on a device that takes every block at once.
#include "speech/engines/wave_output.h"
#include "speech/engines/wave_output_internal.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace falare;
  static const std::string path = [] {
    fuzz::QuietProgram();
    return fuzz::ScratchPath("input.wav");
  }();
  fuzz::WriteFile(path, fuzz::AsText(data, size));
  for (bool changed : {false, true}) {
    ResetWaveOutputForTests();
    WaveCutPeriods = changed;
    WaveFaster = changed;
    PlayWaveFile(path);
  }
  ResetWaveOutputForTests();
  return 0;
}
