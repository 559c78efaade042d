// The profile reader and the suite's settings over it: the input is the configuration file.
// Keys are read from several sections, with the "@" shorthand expanded (PGMFALARE may itself
// hold "@"), and the speed levels' settings are read as numbers and yes/no values.
#include "platform/paths.h"
#include "platform/profile.h"
#include "speech/frontend/speech_config.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace falare;
  static const std::string path = [] {
    const std::string p = fuzz::ScratchPath("FALARE.INI");
    platform::SetConfigFileOverride(p);
    return p;
  }();
  fuzz::WriteFile(path, fuzz::AsText(data, size));
  static const char* const kKeys[][2] = {
      {"TRADUTOR", "DIRLETRAS"}, {"TRADUTOR", "DIRDIFONES"}, {"TRADUTOR", "VELOCIDADE"},
      {"FALARE", "PGMFALARE"},   {"", "DIRSOM"},             {"SERVFALA", "TIPOSAPI"},
      {"VIDEO", "TABCORES"},     {"A", "B"},                 {"", ""}};
  for (const auto& k : kKeys) {
    platform::ReadProfileString(path, k[0], k[1], "padrão", 255);
    platform::ReadProfileString(path, k[0], k[1], {}, 3);
    ReadSuiteSetting(k[0], k[1]);
  }
  for (int level = 0; level <= 6; ++level) ReadSynthesizerSettings(level);
  return 0;
}
