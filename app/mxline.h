// Choosing the destination line of the open mixer, then that line itself or one of its
// source lines; the chosen line is left in CurrentLine.
#pragma once
#include <cstdint>

namespace falare {

// 0-based destination index, -1 when the user gave up.
std::int32_t ChooseDestinationLine();
// 0 = the destination itself, k >= 1 = source line k-1, -1 when the user gave up or the
// destination cannot be read.
std::int32_t ChooseSourceLine(std::int32_t destination);

}  // namespace falare
