// Wave output's image reader: format and data located in a RIFF/WAVE image of known length;
// what it finds must lie inside the image, and is then played (with the periods cut too).
#include <cstdlib>

#include "speech/engines/wave_output.h"
#include "speech/engines/wave_output_internal.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace falare;
  static const bool ready = [] {
    fuzz::QuietProgram();
    return true;
  }();
  (void)ready;
  WaveData w;
  if (!FindWaveData(data, size, w)) return 0;
  if (w.data < data || w.data > data + size || w.size > static_cast<std::size_t>(data + size - w.data))
    std::abort();  // the sound found lies outside the image
  for (bool cut : {false, true}) {
    ResetWaveOutputForTests();
    WaveCutPeriods = cut;
    PlayPcm(w.data, w.size, w.rate, w.channels, w.bits);
    while (WavePlaying()) {
    }
  }
  ResetWaveOutputForTests();
  return 0;
}
