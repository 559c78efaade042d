// falare build-voice [--out DIR] [--voice PATH] [--levels 1,2,...]: builds the own voice's unit
// databases (DIFONES1..5 .IND/.DIF) with MBROLA and copies the translator's rules and
// exceptions beside them. DIR defaults to the voice's default directory in the data root
// (c:\falwin\som\difones), where the program looks with no configuration.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/text.h"
#include "speech/engines/diphone_db_builder.h"
#include "tools/falare/command.h"

namespace falare::tool {

// Builds into outputDir (local path; empty: the default directory). 0 on success.
int BuildOwnVoice(std::string outputDir, const std::string& voicePath, const std::vector<int>& levels,
                  bool quiet) {
  DiphoneBuildOptions options;
  if (outputDir.empty()) outputDir = Cp1252ToUtf8(platform::MapPath("c:\\falwin\\som\\difones"));
  options.outputDirectory = outputDir;
  if (!voicePath.empty()) options.voicePath = voicePath;
  if (!levels.empty()) options.levels = levels;
  const std::string source = platform::DataRoot() + "/difones";
  if (platform::FileExists(source + "/regras.rgr") && source != outputDir) options.translatorDirectory = source;
  std::string error;
  const bool ok = BuildDiphoneDatabases(options, error, [quiet](const std::string& line) {
    if (!quiet) std::fprintf(stderr, "falare: %s\n", line.c_str());
  });
  if (!ok) {
    std::fprintf(stderr, "falare: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

namespace {

int RunBuildVoice(const std::vector<std::string>& args) {
  std::string out, voice;
  std::vector<int> levels;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a != "--out" && a != "--voice" && a != "--levels") return UsageError("build-voice", "opção desconhecida: " + a);
    if (i + 1 >= args.size()) return UsageError("build-voice", "falta o valor de " + a);
    const std::string& v = args[++i];
    if (a == "--out") {
      out = v;
    } else if (a == "--voice") {
      voice = v;
    } else {
      for (char c : v) {
        if (c >= '1' && c <= '5') levels.push_back(c - '0');
        else if (c != ',') return UsageError("build-voice", "níveis inválidos (1 a 5): " + v);
      }
    }
  }
  return BuildOwnVoice(out, voice, levels);
}

const FalareCommand kBuildVoice(
    "build-voice", "build-voice [--out DIR] [--voice BASE] [--levels 1,2,3,4,5]",
    "Constrói as bases de difones da voz própria (DIFONES1 a DIFONES5) com o MBROLA.\n"
    "  --out DIR          pasta das bases (padrão: som/difones na pasta de dados)\n"
    "  --voice BASE       voz do MBROLA usada (padrão: br4)\n"
    "  --levels 1,2,...   só as velocidades pedidas",
    &RunBuildVoice);

}  // namespace
}  // namespace falare::tool
