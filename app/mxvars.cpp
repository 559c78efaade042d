#include "app/mxvars.h"

namespace falare {

std::int32_t DestinationChoice = 0;
std::int32_t SourceChoice = 0;

}  // namespace falare
