// Choosing the mixer device and opening it.
#pragma once

namespace falare {

// True when a mixer was chosen and opened.
bool ChooseMixer();
void CloseMixer();

}  // namespace falare
