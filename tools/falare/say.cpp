// falare say [-o OUT.wav] [--speed N] [--speech-log FILE] TEXT...: speaks TEXT as the program
// does, through the speech front-end: numbers and symbols with the recorded words ("50%" is
// "cinquenta por cento"), punctuation with its pauses, words with the own voice, or everything
// with the external voice FALARE.INI chooses. To the sound device or into a WAV file (written
// as fast as it is made).
#include <cstdio>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/keyboard.h"
#include "platform/console_device.h"
#include "platform/text.h"
#include "platform/wave_device.h"
#include "speech/engines/diphone_synth.h"
#include "speech/engines/engine_backends.h"
#include "speech/engines/own_voice.h"
#include "speech/engines/wave_output.h"
#include "speech/frontend/speech.h"
#include "speech/frontend/speech_config.h"
#include "speech/frontend/speech_log.h"
#include "speech/frontend/word_voice.h"
#include "tools/falare/command.h"

namespace falare::tool {
namespace {

int RunSay(const std::vector<std::string>& args) {
  std::string output, text, log;
  int level = 0;
  bool options = true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (options && a == "--") {
      options = false;
    } else if (options && (a == "-o" || a == "--speed" || a == "--speech-log")) {
      if (i + 1 >= args.size()) return UsageError("say", "falta o valor de " + a);
      const std::string v = args[++i];
      if (a == "-o") {
        output = v;
      } else if (a == "--speech-log") {
        log = v;
      } else if (v.size() == 1 && v[0] >= '1' && v[0] <= '5') {
        level = v[0] - '0';
      } else {
        return UsageError("say", "velocidade inválida (1 a 5): " + v);
      }
    } else if (options && a.size() > 2 && a.rfind("--", 0) == 0) {
      return UsageError("say", "opção desconhecida: " + a + " (use -- antes de um texto que começa assim)");
    } else {
      text += (text.empty() ? "" : " ") + a;
    }
  }
  if (text.empty()) return UsageError("say", "falta o texto");
  if (!output.empty()) {
    std::string error;
    if (!platform::SetWaveDeviceChoice("file:" + output, &error)) {
      std::fprintf(stderr, "falare: %s\n", error.c_str());
      return 1;
    }
    platform::SetWaveFilePaced(false);  // only a file is made: no need to wait for the sound
  }
  if (!log.empty()) {
    OpenSpeechLog(log);
    if (!SpeechLogOpen()) {
      std::fprintf(stderr, "falare: não consegui criar o registro de fala %s\n", log.c_str());
      return 1;
    }
  }
  InstallEngineBackends();
  InstallOwnVoice();
  // No screen: a console that shows nothing and has no keys, so that nothing stops the speech.
  SetConsoleDevice(platform::MakeHeadlessConsole({}));
  OpenConsole();

  // The own voice is tried first, to say plainly why it cannot speak (the program itself would
  // wait for Enter on its screen).
  if (level < 1) level = SettingNumber(ReadSuiteSetting("TRADUTOR", "VELOCIDADE"));
  if (level < 1 || level > 5) level = 3;
  LoadSynthesizerSettings(level);
  if (const std::int32_t code = OwnVoice().Start(); code != 0) {
    std::fprintf(stderr, "falare: a voz própria não pôde começar (código %d; banco \"%s\" em %s)\n", code,
                 Cp1252ToUtf8(DiphoneDatabase).c_str(), Cp1252ToUtf8(DiphoneDirectory).c_str());
    OwnVoice().End();
    return 1;
  }
  OwnVoice().End();

  InitSpeech(level, "");
  SpeakText(Utf8ToCp1252(text));
  while (SpeechActive()) WaitMessage();
  EndSpeech();
  StopWave();
  return 0;
}

const FalareCommand kSay(
    "say", "say [-o SAIDA.wav] [--speed 1-5] [--speech-log ARQUIVO] [--] TEXTO",
    "Fala TEXTO como o programa fala: números e símbolos com as palavras gravadas (\"50%\" é\n"
    "\"cinquenta por cento\"), pontuação com suas pausas, palavras com a voz própria, ou tudo com\n"
    "a voz externa que o FALARE.INI escolhe ([TRADUTOR] SAPI=S).\n"
    "  -o SAIDA.wav           grava o som em SAIDA.wav, o mais rápido que puder, em vez de tocá-lo\n"
    "                         (o Speech Dispatcher toca no servidor de som do mesmo jeito)\n"
    "  --speed 1-5            velocidade da voz própria (padrão: [TRADUTOR] VELOCIDADE)\n"
    "  --speech-log ARQUIVO   registra cada coisa falada, uma por linha\n"
    "  --                     o que vem depois é texto, mesmo que comece com \"-\"",
    &RunSay);

}  // namespace
}  // namespace falare::tool
