// Reading a line's controls and their values, as the control menu and the value form do, on
// the sound server of the test run (PULSE_SERVER) directly and through ALSA's "pulse" plugin.
// Target: well under 50 ms per line.
#include <benchmark/benchmark.h>

#include "platform/mixer.h"

namespace {

using namespace falare::platform;

// One menu's worth of reading: the line, its controls, every control's values (and item names).
bool ReadLine(MixerDevice& m, std::uint32_t destination) {
  MixerLine line;
  if (m.GetDestination(destination, line) != MixerOk) return false;
  std::vector<MixerControl> controls;
  if (m.GetLineControls(line.lineId, controls) != MixerOk) return false;
  for (const MixerControl& c : controls) {
    MixerControlDetails d;
    d.controlId = c.controlId;
    d.multipleItems = c.multipleItems;
    d.channels = c.Class() == kMixerClassList ? 1 : line.channels;
    if (c.Class() == kMixerClassList && m.GetControlDetails(d, MixerDetails::ListText) != MixerOk) return false;
    if (m.GetControlDetails(d, MixerDetails::Value) != MixerOk) {
      d.channels = 1;
      if (m.GetControlDetails(d, MixerDetails::Value) != MixerOk) return false;
    }
    benchmark::DoNotOptimize(d.values);
  }
  return true;
}

void Run(benchmark::State& state, MixerList list) {
  std::unique_ptr<MixerDevice> m;
  if (list.empty() || list[0]->Open(m) != MixerOk) {
    state.SkipWithError("no sound server (start one with scripts/servers.sh)");
    return;
  }
  for (auto _ : state)
    if (!ReadLine(*m, 0)) {
      state.SkipWithError("reading the line failed");
      return;
    }
}

void BM_PulseReadLine(benchmark::State& state) { Run(state, ListPulseMixers()); }
void BM_AlsaPulsePluginReadLine(benchmark::State& state) { Run(state, ListAlsaMixerNamed("pulse")); }

BENCHMARK(BM_PulseReadLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlsaPulsePluginReadLine)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
