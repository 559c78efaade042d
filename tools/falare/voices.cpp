// falare voices: the voices FALARE.INI can choose, kind by kind, each with the settings that
// choose it. The lists are the ones the engines choose from, in the same order, so that the
// number shown is the one to write in [SERVFALA] VOZ. Every kind is tried for real: a voice
// that cannot start here says so.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/sapi_voices.h"
#include "platform/speech_service.h"
#include "platform/text.h"
#include "speech/engines/own_voice.h"
#include "speech/engines/quira_bridge.h"
#include "speech/engines/sapi5_backend.h"
#include "speech/frontend/speech.h"
#include "speech/frontend/speech_config.h"
#include "speech/frontend/word_voice.h"
#include "tools/falare/command.h"

namespace falare::tool {
namespace {

// Prints, for each kind of voice the settings file can select, a heading that names the settings,
// followed by what was found on this machine. RunVoices rejects any argument, installs the own
// voice and names the settings file. It then tries the own voice at each speed and starts the
// Quira bridge once. Only when no SAPI 5 voice can be made does it query Speech Dispatcher and
// espeak-ng. PrintVoices numbers voices from 1 in the order it receives them.
void Heading(const char* text) { std::printf("\n%s\n", text); }

// "  VOZ=n  name  (language, variant)" for each voice, numbered from 1.
void PrintVoices(const std::vector<platform::SystemVoice>& voices) {
  int number = 0;
  for (const platform::SystemVoice& v : voices) {
    std::string detail = v.language;
    // Language "pt-BR" with variant "f1" gives "  (pt-BR, f1)"; with an empty language and a
    // "none" or empty variant, the parentheses are left out.
    if (!v.variant.empty() && v.variant != "none") detail += (detail.empty() ? "" : ", ") + v.variant;
    // The temporary string built for the parentheses lives until printf returns, so its c_str()
    // stays valid. %-3d keeps the names in one column up to VOZ=999.
    std::printf("  VOZ=%-3d %s%s\n", ++number, v.name.c_str(), detail.empty() ? "" : ("  (" + detail + ")").c_str());
  }
}

void OwnVoiceKind() {
  Heading("Voz própria: [TRADUTOR] SAPI=N; velocidade de 1 a 5 em [TRADUTOR] VELOCIDADE.");
  int installed = 0;
  std::string missing;
  // Each speed loads its own settings before Start. A nonzero result puts that level in the list
  // (failing levels 4 and 5 give "4, 5"), and End runs after every attempt, failed or not.
  for (int level = 1; level <= 5; ++level) {
    LoadSynthesizerSettings(level);
    if (OwnVoice().Start() == 0) ++installed;
    else missing += (missing.empty() ? "" : ", ") + std::to_string(level);
    OwnVoice().End();
  }
  // This is read only to show the user where the voice files are expected, with the same default
  // the settings lookup uses.
  const std::string directory = Cp1252ToUtf8(platform::MapPath(platform::ReadProfileString(
      platform::BareIniPath(), "TRADUTOR", "DIRDIFONES", "c:\\falwin\\som\\difones", 79)));
  if (missing.empty())
    std::printf("  instalada, velocidades 1 a 5 (%s)\n", directory.c_str());
  else
    std::printf("  faltam as velocidades %s em %s: rode \"falare gen-data\"\n", missing.c_str(), directory.c_str());
}

void QuiraKind() {
  Heading("Quira, português do Brasil com o MBROLA: SAPI=S, [SERVFALA] TIPOSAPI=3 (VOZ não conta;\n"
          "a voz do MBROLA é [QUIRATTS] MBROLA_DB).");
  const std::string database = Cp1252ToUtf8(ReadQuiraBridgeSettings().database);
  std::unique_ptr<EngineBackend> quira = MakeQuiraBridge();
  // The bridge may not exist at all, so it is checked before Start, and End is called only after a
  // successful start.
  if (quira && quira->Start(0, 0, 0)) {
    std::printf("  %s: começa\n", database.c_str());
    quira->End();
  } else {
    std::printf("  %s: não começa aqui (falta o MBROLA, a voz %s ou os dados da Quira)\n", database.c_str(),
                database.c_str());
  }
}

// Windows has SAPI voices for the other kinds; their lists are the system's own.
bool SapiKinds() {
  // A SAPI 5 voice that can be made means Windows lists its own voices. Returning false makes
  // RunVoices try Speech Dispatcher and espeak-ng instead.
  if (!platform::MakeSapiVoice(5, {})) return false;
  Heading("Vozes SAPI 5 do Windows: SAPI=S, [SERVFALA] TIPOSAPI=5 ou 54; VOZ=1 é a primeira voz\n"
          "que o Windows lista nas configurações de fala, VOZ=2 a segunda, e assim por diante.\n"
          "Mecanismos SAPI 4: outro número em TIPOSAPI; VOZ escolhe o modo.");
  return true;
}

void SpeechDispatcherKinds() {
  std::string error;
  std::unique_ptr<platform::SpeechDispatcherSession> session =
      platform::OpenSpeechDispatcher("falare-voices", [] {}, &error);
  // Without a session, the heading is still printed, followed by the error so the user sees why
  // nothing is listed.
  if (!session) {
    Heading("Speech Dispatcher: SAPI=S, [SERVFALA] TIPOSAPI=5 (suas vozes) ou outro número (seus\n"
            "módulos de saída).");
    std::printf("  não respondeu (%s)\n", error.c_str());
    return;
  }
  const std::string module = session->OutputModule();
  std::printf("\nVozes do Speech Dispatcher (módulo %s): SAPI=S, [SERVFALA] TIPOSAPI=5 e o número em\n"
              "[SERVFALA] VOZ.\n",
              module.empty() ? "padrão" : module.c_str());
  // The numbers printed follow the order OrderPortugueseVoices returns, which is the order VOZ
  // counts in.
  const std::vector<platform::SystemVoice> voices = platform::OrderPortugueseVoices(session->Voices());
  // With an empty list, PrintVoices prints nothing, so "nenhuma" stands alone before the closing
  // note.
  if (voices.empty()) std::printf("  nenhuma\n");
  PrintVoices(voices);
  std::printf("  (um número fora da lista escolhe a primeira)\n");

  Heading("Módulos de saída do Speech Dispatcher: SAPI=S, [SERVFALA] TIPOSAPI=4 (ou outro número que\n"
          "não seja 3, 5 nem 54) e o número em [SERVFALA] VOZ; cada um fala em português quando pode.");
  const std::vector<std::string> modules = session->OutputModules();
  if (modules.empty()) std::printf("  nenhum\n");
  int number = 0;
  for (const std::string& m : modules) std::printf("  VOZ=%-3d %s\n", ++number, m.c_str());
  std::printf("  (VOZ=0 escolhe o primeiro; um número maior que a lista, o último)\n");
}

void EspeakKind() {
  Heading("Vozes do espeak-ng: SAPI=S, [SERVFALA] TIPOSAPI=54 e o número em [SERVFALA] VOZ.");
  if (!platform::EspeakOpen()) {
    std::printf("  o espeak-ng não começa aqui\n");
    return;
  }
  // The voices are fetched before espeak-ng is closed, and the list is printed after closing.
  const std::vector<platform::SystemVoice> voices = platform::OrderPortugueseVoices(platform::EspeakVoices("pt"));
  platform::EspeakClose();
  if (voices.empty()) std::printf("  nenhuma\n");
  PrintVoices(voices);
  std::printf("  (um número fora da lista escolhe a primeira)\n");
}

int RunVoices(const std::vector<std::string>& args) {
  if (!args.empty()) return UsageError("voices", "argumento a mais: " + args[0]);
  InstallOwnVoice();
  const std::string file = SuiteSettingsFile();
  // When the file is missing, the message says the defaults apply, since every setting falls back
  // to them.
  if (platform::FileExists(file))
    std::printf("Vozes que o FALARE.INI pode escolher (%s).\n", Cp1252ToUtf8(file).c_str());
  else
    std::printf("Vozes que o FALARE.INI pode escolher (não há nenhum: valem os valores padrão).\n");
  OwnVoiceKind();
  QuiraKind();
  if (!SapiKinds()) {
    SpeechDispatcherKinds();
    EspeakKind();
  }
  return 0;
}

const FalareCommand kVoices(
    "voices", "voices",
    "Lista as vozes de cada tipo (voz própria, Quira, Speech Dispatcher, espeak-ng) com o\n"
    "número que, escrito em [SERVFALA] VOZ do FALARE.INI, escolhe cada uma.",
    &RunVoices);

}  // namespace
}  // namespace falare::tool
