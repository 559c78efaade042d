// State shared by the mixer program's modules.
#pragma once
#include <cstdint>

namespace falare {

// 0-based destination chosen, negative when the user gave up.
extern std::int32_t DestinationChoice;
// 0 = the destination line itself, k = source line k-1, negative when the user gave up.
extern std::int32_t SourceChoice;

inline constexpr const char* kProgramVersion = "3.0";

}  // namespace falare
