// The program block: start-up, the main loop of choices, and shutdown.
#pragma once

namespace falare {

void StartProgram();
[[noreturn]] void FinishProgram();
// The whole program; ends the process.
[[noreturn]] void RunMixerProgram();

}  // namespace falare
