// The program block: start-up, the main loop of choices, and shutdown.
#pragma once
#include <string>

namespace falare {

// Shown and spoken once after the title (Windows-1252), e.g. the run command's word that it
// started a private sound server; empty for none.
extern std::string StartupNotice;

void StartProgram();
[[noreturn]] void FinishProgram();
// The whole program; ends the process.
[[noreturn]] void RunMixerProgram();

}  // namespace falare
