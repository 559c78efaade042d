/*
 * Defines the state shared across the program's modules. Each value starts at zero or empty, and
 * MixerHandle starts null until ChooseMixer opens a mixer.
 */
#include "app/mxvars.h"

namespace falare {

platform::MixerCaps MixerCaps;
std::unique_ptr<platform::MixerDevice> MixerHandle;
platform::MixerLine CurrentLine;
std::vector<platform::MixerControl> ControlTable;
std::int32_t ControlIndex = 0;
platform::MixerControlDetails ControlDetails;
std::uint32_t MixerCount = 0;
std::int32_t MixerIndex = 0;
std::uint32_t SourceCount = 0;
std::uint32_t DestinationLineId = 0;
std::int32_t DestinationChoice = 0;
std::int32_t SourceChoice = 0;

}  // namespace falare
