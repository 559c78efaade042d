// falare translate [--dir DIR] TEXT...: the unit text the own voice speaks for TEXT. The
// translator's files are taken from DIR, else from the voice's directory ([TRADUTOR]
// "DIRDIFONES"), else from the hand-written data of the data root.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "speech/engines/diphone_translator.h"
#include "tools/falare/command.h"

namespace falare::tool {

// The directory holding regras.rgr and portug.exc (local path, ending in "/").
std::string TranslatorDirectory(const std::string& given) {
  if (!given.empty()) return given.back() == '/' ? given : given + "/";
  std::string configured = Cp1252ToUtf8(platform::MapPath(platform::ReadProfileString(
      platform::BareIniPath(), "TRADUTOR", "DIRDIFONES", "c:\\falwin\\som\\difones", 79)));
  if (!configured.empty() && configured.back() != '/') configured += '/';
  if (platform::FileExists(configured + "regras.rgr")) return configured;
  return platform::DataRoot() + "/difones/";
}

namespace {

int RunTranslate(const std::vector<std::string>& args) {
  std::string dir, text;
  bool options = true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (options && args[i] == "--") {
      options = false;
    } else if (options && args[i] == "--dir") {
      if (i + 1 >= args.size()) return UsageError("translate", "falta o diretório de --dir");
      dir = args[++i];
    } else {
      text += (text.empty() ? "" : " ") + args[i];
    }
  }
  if (text.empty()) return UsageError("translate", "falta o texto");
  dir = TranslatorDirectory(dir);
  if (!LoadRules(dir + "regras.rgr") || !LoadExceptions(dir + "portug.exc")) {
    std::fprintf(stderr, "falare: regras ou exceções não encontradas em %s\n", dir.c_str());
    return 1;
  }
  std::printf("%s\n", Cp1252ToUtf8(TranslateToDiphones(Utf8ToCp1252(text))).c_str());
  FreeRules();
  return 0;
}

const FalareCommand kTranslate(
    "translate", "translate [--dir DIR] [--] TEXTO",
    "Escreve as unidades (difones) que a voz própria fala para TEXTO.\n"
    "  --dir DIR   pasta de regras.rgr e portug.exc (padrão: a da voz própria)\n"
    "  --          o que vem depois é texto, mesmo que comece com \"-\"",
    &RunTranslate);

}  // namespace
}  // namespace falare::tool
