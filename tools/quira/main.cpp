// quira: the Portuguese engine on the command line.
//   quira [-o OUT.wav] [--words | --phonemes | --mbrola-lines] [--voice NAME] [--speed N] [--pitch N]
//         [TEXT...]
//   quira --probe-diphones OUT.dfn [--voice NAME]
// Without TEXT, every line of standard input is one utterance.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/mbrola.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "speech/quira/diphone_probe.h"
#include "speech/quira/preprocess.h"
#include "speech/quira/quira.h"
#include "speech/quira/synthesis.h"

namespace {

using namespace falare;

// Command-line front end to the Quira engine. After parsing the options, it either writes a
// diphone probe file for a voice, or loads the Portuguese data files and runs each utterance
// through one of four modes. Speak mode opens the engine with the MBROLA voice and an optional WAV
// file, sets pitch and duration factors, speaks each utterance and, when playing to the device,
// polls until playback ends. The other modes only load the data and print words, phonemes or
// MBROLA input lines. Utterances are either the command-line words joined into one, or each line
// of standard input.
void Error(std::string_view cp1252) {
  std::string line = Cp1252ToUtf8(cp1252);
  std::fprintf(stderr, "quira: %s\n", line.c_str());
}

void Usage(std::FILE* to) {
  std::fputs(
      "uso: quira [-o SAIDA.wav] [--words | --phonemes | --mbrola-lines] [--voice NOME]\n"
      "           [--speed N]"
      " [--pitch N] [TEXTO...]\n"
      "     quira --probe-diphones SAIDA.dfn [--voice NOME]\n"
      "Sem TEXTO, cada linha da entrada padrão é uma frase.\n"
      "  -o ARQ            grava um arquivo WAV em vez de tocar\n"
      "  --words           mostra as palavras que serão lidas (números, datas, siglas\n"
      "                    e abreviaturas por extenso)\n"
      "  --phonemes        mostra os fonemas de cada linha\n"
      "  --mbrola-lines    mostra a entrada do sintetizador\n"
      "  --voice NOME      voz do MBROLA (padrão br4), ou o caminho da base\n"
      "  --speed N         velocidade 0 a 10 (sem ela, velocidade natural)\n"
      "  --pitch N         altura -10 a 30 (0: natural)\n",
      to);
}

enum class Mode { Speak, Words, Phonemes, MbrolaLines };

bool ParseInt(const char* s, int& v) {
  char* end = nullptr;
  long x = std::strtol(s, &end, 10);
  // An empty string or any trailing character fails: "12x" is rejected, while "-5" is accepted.
  if (!s[0] || *end) return false;
  v = static_cast<int>(x);
  return true;
}

// Phonemes as letter-to-sound made them: no headers, marks, silences or pauses.
std::string PhonemeText(const std::vector<std::string>& list) {
  std::string out;
  // Each entry is copied so its leading marks can be erased without touching the list.
  for (std::string p : list) {
    if (p.empty() || p[0] == ';') continue;
    while (!p.empty() && (p[0] == '>' || static_cast<unsigned char>(p[0]) == 0xA8)) p.erase(0, 1);
    // {";h", ">a", "_", "b"} yields "a b".
    if (p.empty() || p[0] == '_') continue;
    if (!out.empty()) out.push_back(' ');
    out += p;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::string output, voice, probeOut;
  Mode mode = Mode::Speak;
  bool speedGiven = false, pitchGiven = false;
  int speed = 0, pitch = 0;
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // The lambda advances i past the value it returns, and it exits with status 2 when the option
    // is the last argument.
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "quira: falta o valor de %s\n", name);
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "-h" || a == "--help") {
      Usage(stdout);
      return 0;
    } else if (a == "-o") {
      output = value("-o");
    } else if (a == "--words") {
      // When several mode options are given, the last one wins.
      mode = Mode::Words;
    } else if (a == "--phonemes") {
      mode = Mode::Phonemes;
    } else if (a == "--mbrola-lines") {
      mode = Mode::MbrolaLines;
    } else if (a == "--voice") {
      voice = value("--voice");
    } else if (a == "--probe-diphones") {
      probeOut = value("--probe-diphones");
    } else if (a == "--speed" || a == "--pitch") {
      int v = 0;
      if (!ParseInt(value(a.c_str()), v)) {
        std::fprintf(stderr, "quira: valor inválido para %s\n", a.c_str());
        return 2;
      }
      if (a == "--speed") speed = v, speedGiven = true;
      else pitch = v, pitchGiven = true;
    } else if (a == "--") {
      // Everything after "--" is text, even arguments that look like options.
      for (++i; i < argc; ++i) words.push_back(argv[i]);
    } else if (a.size() > 1 && a[0] == '-' && !(a[1] >= '0' && a[1] <= '9')) {
      std::fprintf(stderr, "quira: opção desconhecida: %s\n", a.c_str());
      Usage(stderr);
      return 2;
    } else {
      words.push_back(a);
    }
  }

  // A path is the system's own (UTF-8 letters such as ".../joão/br4" stay as they are); a
  // registry name is the suite's Windows-1252.
  const std::string voiceName = voice.find('/') != std::string::npos ? voice : Utf8ToCp1252(voice);
  // Probing needs only the voice, so it returns before the data files are checked and ignores the
  // mode and factors.
  if (!probeOut.empty()) {
    std::string db = QuiraFindDatabase(voiceName);
    std::string error;
    if (!ProbeDiphonesToFile(db, probeOut, error)) {
      Error(error);
      return 1;
    }
    return 0;
  }

  const std::string dir = platform::DataRoot() + "/quira/";
  const std::string files[5] = {dir + "portug.nrl", dir + "portug.exc", dir + "portug.abr",
                                dir + "portug.pro", dir + "portug.dfn"};
  for (const std::string& f : files) {
    // A missing file is reported but is not fatal here; the open or load below then fails and
    // reports its own cause.
    if (!platform::FileExists(f)) {
      std::fprintf(stderr, "quira: arquivo de dados ausente: %s\n", f.c_str());
    }
  }

  double pitchFactor = 1.0, durationFactor = 1.0;
  // Speed 0 gives 0.8, speed 3 gives 0.6 and speed 10 gives about 0.133, so higher speeds shorten
  // durations. Without --speed, the factor stays 1.0.
  if (speedGiven) durationFactor = 0.8 - std::clamp(speed, 0, 10) / 15.0;
  // Pitch 0 gives 1.0, -10 gives 1/11 (about 0.09) and 30 gives 41/11 (about 3.73).
  if (pitchGiven) pitchFactor = (std::clamp(pitch, -10, 30) + 11) / 11.0;

  bool opened;
  // Only Speak needs the synthesizer and output, so the other modes load the text data alone.
  if (mode == Mode::Speak) {
    QuiraSetOutputFile(output);
    opened = QuiraOpen(voiceName, files[0], files[1], files[2], files[3], files[4]);
  } else {
    opened = QuiraLoadData(files[0], files[1], files[2], files[3], files[4]);
  }
  if (!opened) {
    switch (QuiraLastFailure()) {
      case QuiraFailure::NoSynthesizer:
        Error(std::string("o sintetizador MBROLA não foi encontrado ("_w) + falare::platform::MbrolaInstallAdvice() + ")");
        break;
      case QuiraFailure::VoiceDatabase:
        Error(std::string("a voz do MBROLA não pôde ser aberta: "_w) + QuiraDatabasePath());
        break;
      case QuiraFailure::OutputFile:
        Error("Arquivo de saída não pode ser criado"_w);
        break;
      default:
        Error(QuiraLastError());
        break;
    }
    // Only Speak opened the engine, so only Speak closes it, on failure here and at the end.
    if (mode == Mode::Speak) QuiraClose();
    return 1;
  }
  QuiraSetFactors(pitchFactor, durationFactor);

  std::vector<std::string> utterances;
  if (!words.empty()) {
    std::string text;
    for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
    utterances.push_back(text);
  } else {
    std::string line;
    while (std::getline(std::cin, line)) {
      // A trailing carriage return from CRLF input is dropped. Empty lines are still kept as
      // utterances.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      utterances.push_back(line);
    }
  }

  int rc = 0;
  for (const std::string& u : utterances) {
    std::string text = QuiraInputText(u);
    if (mode == Mode::Words) {
      std::printf("%s\n", Cp1252ToUtf8(PreprocessText(text)).c_str());
    } else if (mode == Mode::Phonemes) {
      std::string line = Cp1252ToUtf8(PhonemeText(QuiraTextToPhonemes(text)));
      std::printf("%s\n", line.c_str());
    } else if (mode == Mode::MbrolaLines) {
      for (const std::string& l : QuiraTextToMbrolaLines(text))
        std::printf("%s\n", Cp1252ToUtf8(l).c_str());
    } else {
      // A failed utterance sets the exit status to 1 but does not stop the ones after it.
      if (!QuiraSpeak(text)) {
        if (SynthesisReachedWaveLimit())
          Error("o arquivo WAV chegou ao limite de 4 GB; o resto do texto não foi gravado"_w);
        else
          Error("o sintetizador MBROLA informou um erro"_w);
        rc = 1;
      }
      // Writing to a file needs no wait. When playing, polling every 10 ms keeps the next
      // utterance, or QuiraClose, from starting before this one is played.
      if (output.empty())
        while (QuiraSpeaking()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  if (mode == Mode::Speak) QuiraClose();
  return rc;
}
