// falare say [-o OUT.wav] [--speed N] TEXT...: speaks TEXT with the own voice (translator and
// diphone synthesizer), to the sound device or into a WAV file. The database, cut, minimum and
// gap are those the configuration names for the speed level (default 3); a level the
// configuration does not name takes the built databases' own values.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/text.h"
#include "platform/wave_device.h"
#include "speech/engines/diphone_db_builder.h"
#include "speech/engines/diphone_synth.h"
#include "speech/engines/diphone_translator.h"
#include "speech/engines/wave_output.h"
#include "speech/frontend/speech_config.h"
#include "speech/frontend/word_voice.h"
#include "tools/falare/command.h"

namespace falare::tool {
namespace {

int RunSay(const std::vector<std::string>& args) {
  std::string output, text;
  int level = 3;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-o" || a == "--speed") {
      if (i + 1 >= args.size()) return UsageError("say", "falta o valor de " + a);
      const std::string v = args[++i];
      if (a == "-o") {
        output = v;
      } else if (v.size() == 1 && v[0] >= '1' && v[0] <= '5') {
        level = v[0] - '0';
      } else {
        return UsageError("say", "velocidade inválida (1 a 5): " + v);
      }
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
  }
  const SynthesizerSettings configured = ReadSynthesizerSettings(level);
  if (!configured.database.empty()) {
    DiphoneDatabase = configured.database;
    SetDiphoneTuning(configured.cut, configured.surplus, configured.wordGap);
  } else {
    const VoiceLevelSettings built = DefaultVoiceSettings(level);
    DiphoneDatabase = built.database;
    SetDiphoneTuning(built.cut, built.minimum, built.wordGap);
  }
  if (const std::int32_t code = StartDiphoneSynthesizer(); code != 0) {
    std::fprintf(stderr, "falare: a voz própria não pôde começar (código %d; banco %s em %s)\n", code,
                 DiphoneDatabase.c_str(), Cp1252ToUtf8(DiphoneDirectory).c_str());
    EndDiphoneSynthesizer();
    return 1;
  }
  // Each piece is played to its end before the next one is made.
  SetDiphoneSoundSink([](const std::uint8_t* image) {
    PlayWaveImage(image);
    while (WavePlaying()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  // The text goes as the front-end hands it: words through the translator, in runs.
  const std::string units = TranslateToDiphones(Utf8ToCp1252(text));
  SpeakDiphones(units, false);
  SetDiphoneSoundSink(nullptr);
  EndDiphoneSynthesizer();
  StopWave();
  return 0;
}

const FalareCommand kSay("say", "say [-o SAIDA.wav] [--speed 1-5] TEXTO", &RunSay);

}  // namespace
}  // namespace falare::tool
