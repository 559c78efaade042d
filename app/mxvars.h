// State shared by the mixer program's modules: the chosen mixer, the line being worked on,
// its controls and the value request, and the main loop's choices.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/mixer.h"

namespace falare {

extern platform::MixerCaps MixerCaps;
// The open mixer; null when none.
extern std::unique_ptr<platform::MixerDevice> MixerHandle;
extern platform::MixerLine CurrentLine;
// Every control of CurrentLine (no fixed limit).
extern std::vector<platform::MixerControl> ControlTable;
extern std::int32_t ControlIndex;
extern platform::MixerControlDetails ControlDetails;
extern std::uint32_t MixerCount;
extern std::int32_t MixerIndex;
extern std::uint32_t SourceCount;
// Identifier of the destination line chosen (0: none, or it could not be read).
extern std::uint32_t DestinationLineId;

// 0-based destination chosen, negative when the user gave up.
extern std::int32_t DestinationChoice;
// 0 = the destination line itself, k = source line k-1, negative when the user gave up.
extern std::int32_t SourceChoice;

inline constexpr const char* kProgramVersion = "3.0";

}  // namespace falare
