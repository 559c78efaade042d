// sd_quira: Quira as a Speech Dispatcher output module. The daemon starts it as
//   sd_quira [CONFIG]
// and talks to it on standard input and output; messages for the log go to standard error.
#include <malloc.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>

#include "platform/paths.h"
#include "tools/sd_quira/module_protocol.h"
#include "tools/sd_quira/quira_synth.h"

namespace {

namespace fs = std::filesystem;
using namespace falare;

// The data root: the configuration's, the suite's own (FALARE_DATA or beside bin/), or the one
// of an installation whose modules live in <prefix>/lib/speech-dispatcher-modules. A configured
// folder that cannot serve is told in the daemon's log, with the folder used instead.
std::string FindDataRoot(const std::string& configured) {
  auto holds = [](const std::string& root) { return platform::FileExists(root + "/quira/portug.nrl"); };
  const fs::path exe = platform::ProgramPath();
  const std::vector<std::string> candidates = {
      platform::DataRoot(),
      (exe.parent_path().parent_path().parent_path() / "share" / "falare").string()};
  if (!configured.empty()) {
    if (holds(configured)) return configured;
    std::error_code ec;
    const char* why = !fs::exists(configured, ec)         ? "não existe"
                      : !fs::is_directory(configured, ec) ? "não é uma pasta"
                      : fs::is_empty(configured, ec)      ? "está vazia"
                                                          : "não tem os dados da Quira (quira/portug.nrl)";
    for (const std::string& c : candidates)
      if (holds(c)) {
        std::fprintf(stderr, "sd_quira: a pasta de dados %s (QuiraDataRoot) %s; valem os dados de %s\n",
                     configured.c_str(), why, c.c_str());
        return c;
      }
    std::fprintf(stderr, "sd_quira: a pasta de dados %s (QuiraDataRoot) %s\n", configured.c_str(), why);
    return configured;
  }
  for (const std::string& c : candidates)
    if (holds(c)) return c;
  return candidates.front();
}

}  // namespace

int main(int argc, char** argv) {
  // A daemon that went away is seen as the end of the input, not as a signal.
  std::signal(SIGPIPE, SIG_IGN);
  // Large blocks (a long message's text and its pieces) always come from the system and go
  // back to it when freed, instead of staying in the allocator's pools after the message.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  sdquira::ModuleConfig config;
  if (argc > 1 && !sdquira::ReadModuleConfig(argv[1], config))
    std::fprintf(stderr, "sd_quira: a configuração %s não pôde ser lida; valem os padrões\n", argv[1]);

  std::mutex outMutex;
  auto write = [&](std::string_view text) {
    std::lock_guard lock(outMutex);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  };
  sdquira::QuiraSynth synth(FindDataRoot(config.dataRoot), config.defaultVoice, write);
  sdquira::ModuleProtocol protocol(synth, config, write);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!protocol.Line(line)) return 0;
    // A long line (a whole document in one message) does not stay held once read.
    if (line.capacity() > 65536) std::string().swap(line);
  }
  synth.Shutdown();
  return 0;
}
