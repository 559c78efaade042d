// Opening what a word names: a web address, a program or a document. The opening program comes
// from [FALARE] of the suite configuration ("PROG.HTM" for addresses, "PROG." + extension for
// documents); without one the desktop decides. Nothing is ever handed to a shell.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/launcher.h"

namespace falare {

// Splits a configured program value into words: blanks separate, double or single quotes
// group (and are removed); no other character is special.
std::vector<std::string> SplitCommandLine(std::string_view line);

// What OpenDocument would start for the target (at most 255 characters of it are used), with
// `directory` as the current directory.
platform::LaunchRequest ChooseLaunch(std::string_view target, const std::string& directory);

// Opens the target; returns once the program was started and speech is idle. A program that
// cannot be started is not reported.
void OpenDocument(std::string_view target);

}  // namespace falare
