#include "speech/quira/quira.h"

#include <cmath>
#include <cstdio>

#include "platform/mbrola.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "speech/engines/wave_output.h"
#include "speech/quira/lang_text_file.h"
#include "speech/quira/letter_rules.h"
#include "speech/quira/preprocess.h"
#include "speech/quira/prosody.h"
#include "speech/quira/synthesis.h"
#include "speech/quira/timing.h"

namespace falare {
namespace {

struct Engine {
  std::string outputName;
  bool fileMode = false;
  std::FILE* output = nullptr;
  std::string outputFileOpened;  // the name `output` was opened with
  double pitchFactor = 1.0;
  double durationFactor = 1.0;
  std::string lastError;
  QuiraFailure failure = QuiraFailure::None;
  std::string databasePath;
  bool synthesizerOpen = false;
};

Engine gEngine;

std::string OrDefault(const std::string& value, const char* fallback) {
  return value.empty() ? std::string(fallback) : value;
}

void SetError(QuiraFailure failure, std::string_view text) {
  gEngine.failure = failure;
  gEngine.lastError = std::string(text.substr(0, 255));
}

bool IsBlankText(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) > 32) return false;
  return true;
}

}  // namespace

void QuiraSetOutputFile(const std::string& fileName) { gEngine.outputName = fileName; }

std::string QuiraFindDatabase(const std::string& database) {
  const std::string name = OrDefault(database, "br4");
  // A path names the database file itself.
  if (name.find('/') != std::string::npos) return LocalFileName(name);
  std::string path;
  const std::string key = "SOFTWARE\\TCTS\\Mbrola\\databases\\" + name + "\\";
  if (!platform::ReadRegistryString(platform::RegistryRoot::LocalMachine, key, path) ||
      path.empty())
    path = "c:\\falwin\\quiratts\\br4";
  return LocalFileName(platform::MapPath(path));
}

bool QuiraLoadData(const std::string& rulesFile, const std::string& exceptionsFile,
                   const std::string& abbreviationsFile, const std::string& prosodyFile,
                   const std::string& diphoneFile) {
  FreeLetterRules();
  FreeDiphoneList();
  if (!LoadLetterRules(OrDefault(rulesFile, "portug.nrl")) ||
      !LoadExceptionDictionary(OrDefault(exceptionsFile, "portug.exc"))) {
    SetError(QuiraFailure::LanguageData, "Erro na base de dados de português"_w);
    return false;
  }
  if (!LoadAbbreviations(OrDefault(abbreviationsFile, "portug.abr"))) {
    SetError(QuiraFailure::Abbreviations, "Erro no arquivo de abreviaturas"_w);
    return false;
  }
  if (!LoadProsody(OrDefault(prosodyFile, "portug.pro")) ||
      !LoadDiphoneList(OrDefault(diphoneFile, "portug.dfn"))) {
    SetError(QuiraFailure::Prosody, "Erro no arquivo de prosódia"_w);
    return false;
  }
  return true;
}

bool QuiraOpen(const std::string& database, const std::string& rulesFile,
               const std::string& exceptionsFile, const std::string& abbreviationsFile,
               const std::string& prosodyFile, const std::string& diphoneFile) {
  gEngine.failure = QuiraFailure::None;
  // A second open starts the synthesizer afresh; an open output file is finished first.
  if (gEngine.output) {
    FinishWaveFile(gEngine.output, gEngine.outputFileOpened);
    gEngine.output = nullptr;
  }
  gEngine.fileMode = false;
  if (gEngine.synthesizerOpen) {
    platform::close_MBR();
    gEngine.synthesizerOpen = false;
  }
  if (!platform::LoadMbrola()) {
    gEngine.failure = QuiraFailure::NoSynthesizer;
    return false;
  }
  gEngine.databasePath = QuiraFindDatabase(database);
  if (platform::init_MBR(gEngine.databasePath.c_str()) < 0) {
    platform::UnloadMbrola();
    gEngine.failure = QuiraFailure::VoiceDatabase;
    return false;
  }
  gEngine.synthesizerOpen = true;
  platform::setNoError_MBR(1);
  if (!QuiraLoadData(rulesFile, exceptionsFile, abbreviationsFile, prosodyFile, diphoneFile))
    return false;
  if (gEngine.outputName.empty()) return true;
  gEngine.output = std::fopen(gEngine.outputName.c_str(), "w+b");
  gEngine.outputFileOpened = gEngine.outputName;
  if (!gEngine.output) {
    gEngine.failure = QuiraFailure::OutputFile;
    return false;
  }
  std::uint8_t header[kWaveHeaderBytes];
  BuildWaveHeader(header, 16000, 16, 0, 1);
  if (std::fwrite(header, 1, sizeof header, gEngine.output) != sizeof header ||
      std::fflush(gEngine.output) != 0) {
    SetError(QuiraFailure::OutputFile, "Arquivo de saída não pode ser criado"_w);
    std::fclose(gEngine.output);
    gEngine.output = nullptr;
    return false;
  }
  gEngine.fileMode = true;
  return true;
}

void QuiraSetFactors(double pitchFactor, double durationFactor) {
  gEngine.pitchFactor = pitchFactor;
  gEngine.durationFactor = durationFactor;
}

std::vector<std::string> QuiraTextToPhonemes(std::string_view text) {
  std::string prepared = PreprocessText(text);
  std::vector<std::string> contours = AssignContours(TagProsodyKeys(prepared));
  return TranscribeText(contours);
}

std::vector<std::string> QuiraTextToMbrolaLines(std::string_view text) {
  return BuildMbrolaLines(QuiraTextToPhonemes(text), gEngine.pitchFactor,
                          gEngine.durationFactor);
}

int QuiraPauseAfter(char sign) {
  if (std::string_view(".,?!;:").find(sign) == std::string_view::npos && sign != ' ') return 0;
  const std::string name{'_', sign == ' ' ? '_' : sign};
  // As the timing stage scales a pause line: the whole duration, times the duration factor.
  return static_cast<int>(std::trunc(PhonemeDuration(name) * 100 * gEngine.durationFactor)) / 100;
}

bool QuiraSpeak(std::string_view text) {
  if (IsBlankText(text)) return true;
  if (!gEngine.synthesizerOpen) return false;
  std::vector<std::string> lines = QuiraTextToMbrolaLines(text);
  const bool faster = WaveFaster;
  const bool cut = WaveCutPeriods;
  WaveFaster = false;
  WaveCutPeriods = false;
  bool result = gEngine.fileMode
                    ? SynthesizeLines(lines, gEngine.output,
                                      WaveFileRoom(gEngine.output, gEngine.outputFileOpened))
                    : SynthesizeLines(lines, nullptr);
  WaveFaster = faster;
  WaveCutPeriods = cut;
  return result;
}

bool QuiraSpeaking() {
  if (gEngine.fileMode) return false;
  return WavePlaying();
}

void QuiraStop() {
  if (!gEngine.fileMode) StopWave();
}

void QuiraClose() {
  if (gEngine.fileMode && gEngine.output) FinishWaveFile(gEngine.output, gEngine.outputFileOpened);
  gEngine.output = nullptr;
  gEngine.fileMode = false;
  FreeLetterRules();
  FreeDiphoneList();
  if (gEngine.synthesizerOpen) platform::close_MBR();
  gEngine.synthesizerOpen = false;
  platform::UnloadMbrola();
}

const std::string& QuiraLastError() { return gEngine.lastError; }
QuiraFailure QuiraLastFailure() { return gEngine.failure; }
const std::string& QuiraDatabasePath() { return gEngine.databasePath; }

}  // namespace falare
