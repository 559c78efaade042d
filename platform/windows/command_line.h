// Building a Windows command line from an argument vector, quoted so that the started program's
// C runtime (and CommandLineToArgvW) gives back exactly the same arguments.
#pragma once
#include <string>
#include <vector>

namespace falare::platform {

std::string QuoteArgument(const std::string& argument);
std::string JoinCommandLine(const std::vector<std::string>& arguments);

}  // namespace falare::platform
