// The virtual mixer's JSON file: the input is the file. Every mixer is opened and walked the
// way the mixer program walks it (destinations, sources, controls, values, item names), and the
// values read are written back, which rewrites the file.
#include "platform/mixer.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using namespace falare::platform;

constexpr std::uint32_t kMostLines = 64;

void WalkLine(MixerDevice& mixer, const MixerLine& line) {
  std::vector<MixerControl> controls;
  if (mixer.GetLineControls(line.lineId, controls) != MixerOk) return;
  for (const MixerControl& c : controls) {
    MixerControlDetails d;
    d.controlId = c.controlId;
    d.channels = c.Class() == kMixerClassList ? 1 : line.channels;
    d.multipleItems = c.multipleItems;
    if (c.multipleItems > 0) mixer.GetControlDetails(d, MixerDetails::ListText);
    if (mixer.GetControlDetails(d, MixerDetails::Value) == MixerOk) mixer.SetControlDetails(d);
    // One value for every channel, and a wrong channel count.
    MixerControlDetails one = d;
    one.channels = 1;
    one.values.resize(one.multipleItems > 0 ? one.multipleItems : 1, c.maximum);
    mixer.SetControlDetails(one);
    one.channels = line.channels + 1;
    mixer.GetControlDetails(one, MixerDetails::Value);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fuzz = falare::fuzz;
  static const std::string path = fuzz::ScratchPath("mixers.json");
  fuzz::WriteFile(path, fuzz::AsText(data, size));
  std::string error;
  MixerList list = ListVirtualMixers(path, &error);
  for (const auto& entry : list) {
    MixerCaps caps;
    entry->GetCaps(caps);
    std::unique_ptr<MixerDevice> mixer;
    if (entry->Open(mixer) != MixerOk || !mixer) continue;
    for (std::uint32_t d = 0; d < std::min(caps.destinations + 1, kMostLines); ++d) {
      MixerLine line;
      if (mixer->GetDestination(d, line) != MixerOk) continue;
      WalkLine(*mixer, line);
      for (std::uint32_t s = 0; s < std::min(line.connections + 1, kMostLines); ++s) {
        MixerLine source;
        if (mixer->GetSource(d, s, source) == MixerOk) WalkLine(*mixer, source);
      }
    }
  }
  return 0;
}
