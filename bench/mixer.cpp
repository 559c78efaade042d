// Reading a line's controls and their values, as the control menu and the value form do, on the
// sound server of the run (PULSE_SERVER): through libpulse, against ALSA's simple-mixer
// interface reading the same server through ALSA's "pulse" plugin. Rounds alternate the two;
// the first rounds are warm-up.
#include "bench/peer.h"
#include "platform/mixer.h"

namespace {

using namespace falare::platform;
using namespace falare::bench;

constexpr int kWarmUp = 5;
constexpr int kRounds = 51;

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

// Seconds for one reading, or a negative number when it failed.
double TimeRead(MixerDevice& m) {
  const auto start = Clock::now();
  return ReadLine(m, 0) ? Seconds(Clock::now() - start) : -1;
}

void BM_ReadLinePulseVsAlsaPlugin(benchmark::State& state) {
  MixerList pulse = ListPulseMixers(), alsa = ListAlsaMixerNamed("pulse");
  std::unique_ptr<MixerDevice> p, a;
  if (pulse.empty() || alsa.empty() || pulse[0]->Open(p) != MixerOk || alsa[0]->Open(a) != MixerOk) {
    state.SkipWithError("no sound server (bench/run starts one)");
    return;
  }
  std::vector<double> ours, theirs;
  for (auto _ : state) {
    for (int round = 0; round < kWarmUp + kRounds; ++round) {
      const double x = TimeRead(*p), y = TimeRead(*a);
      if (x < 0 || y < 0) {
        state.SkipWithError("reading the line failed");
        return;
      }
      if (round < kWarmUp) continue;
      ours.push_back(x);
      theirs.push_back(y);
    }
    state.SetIterationTime(Median(ours));
  }
  ReportPair(state, "reading a line's controls and values", Median(ours) * 1000, Median(theirs) * 1000, "ms",
             "ALSA pulse plugin", ours.size());
}
BENCHMARK(BM_ReadLinePulseVsAlsaPlugin)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
