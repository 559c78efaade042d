// falare: the suite's command-line tool. `falare COMMAND ARGS...`; each command is a file of
// this folder (see command.h).
#include <cstdio>
#include <string>
#include <vector>

#include "tools/falare/command.h"

namespace falare::tool {
namespace {
// Keeps the registry of subcommands and sends the command line to one of them. Each command file
// defines a FalareCommand object, and its constructor appends a CommandEntry during static
// initialization. main then matches argv[1] against the entries' names and answers help requests
// from the stored usage and summary. Otherwise it calls the entry's run function with the
// remaining arguments, and that function's result becomes the exit status.
std::vector<CommandEntry>& Registry() {
  // A function-local static is built on its first call, so registrations made by other files'
  // static objects work in whatever order their initializers run.
  static std::vector<CommandEntry> commands;
  return commands;
}

void PrintUsage(std::FILE* out) {
  std::fputs("Uso: falare COMANDO [argumentos]\n", out);
  for (const CommandEntry& c : Commands())
    std::fprintf(out, "  falare %.*s\n", static_cast<int>(c.usage.size()), c.usage.data());
  std::fputs("\"falare COMANDO --help\" explica um comando.\n", out);
}
}  // namespace

FalareCommand::FalareCommand(std::string_view name, std::string_view usage, std::string_view summary,
                             CommandFunction run) {
  Registry().push_back({name, usage, summary, run});
}

const std::vector<CommandEntry>& Commands() { return Registry(); }

int UsageError(std::string_view command, const std::string& message) {
  std::fprintf(stderr, "falare: %s\n", message.c_str());
  for (const CommandEntry& c : Commands())
    if (c.name == command)
      std::fprintf(stderr, "Uso: falare %.*s\n", static_cast<int>(c.usage.size()), c.usage.data());
  // Status 2 marks a usage error, the same status main returns for a missing or unknown command.
  return 2;
}

}  // namespace falare::tool

int main(int argc, char** argv) {
  using namespace falare::tool;
  if (argc < 2) {
    PrintUsage(stderr);
    return 2;
  }
  const std::string name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    PrintUsage(stdout);
    return 0;
  }
  for (const CommandEntry& c : Commands()) {
    if (c.name != name) continue;
    const std::vector<std::string> args(argv + 2, argv + argc);
    // --help anywhere before a "--" asks for the command's help, never for its work.
    for (const std::string& a : args) {
      // Arguments after "--" are text, so a literal "--help" there reaches the command.
      if (a == "--") break;
      if (a == "--help" || a == "-h") {
        std::printf("Uso: falare %.*s\n%.*s\n", static_cast<int>(c.usage.size()), c.usage.data(),
                    static_cast<int>(c.summary.size()), c.summary.data());
        return 0;
      }
    }
    return c.run(args);
  }
  std::fprintf(stderr, "falare: comando desconhecido: %s\n", name.c_str());
  PrintUsage(stderr);
  return 2;
}
