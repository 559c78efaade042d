// Subcommands of the falare tool. Each lives in a file of its own and registers itself with a
// FalareCommand object at namespace scope; main finds it by name and answers its --help (or -h)
// before it runs, so that no command takes "--help" for its text.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace falare::tool {

// Arguments after the subcommand's name (UTF-8, as given); returns the exit code.
using CommandFunction = int (*)(const std::vector<std::string>& args);

// `usage` is the command line after "falare"; `summary` what the command does and its options,
// shown by "falare COMMAND --help".
struct FalareCommand {
  FalareCommand(std::string_view name, std::string_view usage, std::string_view summary, CommandFunction run);
};

struct CommandEntry {
  std::string_view name;
  std::string_view usage;
  std::string_view summary;
  CommandFunction run;
};
const std::vector<CommandEntry>& Commands();

// Builds the own voice's databases into outputDir (empty: the default directory); 0 on success.
// Progress lines go to standard error unless `quiet`; errors always do.
int BuildOwnVoice(std::string outputDir, const std::string& voicePath, const std::vector<int>& levels,
                  bool quiet = false);

// Writes "falare: message" and the usage line of the command to standard error; returns 2.
int UsageError(std::string_view command, const std::string& message);

}  // namespace falare::tool
