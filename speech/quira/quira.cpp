#include "speech/quira/quira.h"

#include <algorithm>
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

namespace {

// The phoneme list of a text; `sources` and `places`, when given, receive where each word
// began in the text (see PreprocessText and TagProsodyKeys). `loneWord` tells whether the text
// is one word, which is said as a word alone is: stressed, with a content word's intonation.
std::vector<std::string> PhonemesOf(std::string_view text, std::vector<std::uint32_t>* sources,
                                    std::vector<TokenPlace>* places, bool& loneWord) {
  std::vector<TokenPlace> own;
  if (!places) places = &own;
  places->clear();
  std::string prepared = PreprocessText(text, sources);
  std::vector<std::string> keyLines = TagProsodyKeys(prepared, places);
  const auto words = std::count_if(places->begin(), places->end(),
                                   [](const TokenPlace& t) { return t.word; });
  loneWord = words == 1;
  if (loneWord) {
    // A function word said alone ("a", "o", "um") is a letter's or a number's name.
    std::string& line = keyLines[std::find_if(places->begin(), places->end(),
                                              [](const TokenPlace& t) { return t.word; })
                                     ->line];
    const std::string key = line.substr(1, 2);
    if (key == "AR" || key == "PR" || key == "CJ" || key == "PN") line.replace(1, 2, "XX");
  }
  return TranscribeText(AssignContours(keyLines), loneWord);
}

// The synthesizer input of a text without marks (see PhonemesOf for the two lists).
std::vector<std::string> MbrolaLinesOf(std::string_view text, std::vector<std::uint32_t>* sources,
                                       std::vector<TokenPlace>* places) {
  bool loneWord = false;
  std::vector<std::string> lines = BuildMbrolaLines(PhonemesOf(text, sources, places, loneWord),
                                                    gEngine.pitchFactor, gEngine.durationFactor);
  ShortenEdgeSilences(lines);
  if (loneWord) {
    const int shortest = static_cast<int>(kShortestLoneWordMs * gEngine.durationFactor);
    LengthenLoneWord(lines, std::max(shortest, kShortestLoneWordFloorMs));
  }
  return lines;
}

// The lines of a text holding index marks: the lines of the text without them, with one mark
// line before the comment line of the word each mark preceded. A mark inside a reading that
// spans several words (a date, an amount) goes after that reading; one before the first word
// goes before every line, one after the last word after every line.
std::vector<std::string> MarkedMbrolaLines(std::string_view text) {
  std::string plain;
  std::vector<std::size_t> marks;  // places in `plain`
  plain.reserve(text.size());
  for (char c : text) {
    if (c == kQuiraMark)
      marks.push_back(plain.size());
    else
      plain.push_back(c);
  }
  std::vector<std::uint32_t> sources;
  std::vector<TokenPlace> places;
  std::vector<std::string> lines = MbrolaLinesOf(plain, &sources, &places);
  // The n-th comment line stands for the n-th key line.
  std::vector<std::size_t> comments;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (!lines[i].empty() && lines[i][0] == ';') comments.push_back(i);
  std::vector<std::size_t> at;  // where each mark goes: the index of the line it precedes
  at.reserve(marks.size());
  std::size_t token = 0;
  for (std::size_t mark : marks) {
    while (token < places.size() && places[token].start < sources.size() &&
           sources[places[token].start] < mark)
      ++token;
    if (token == 0)
      at.push_back(0);
    else if (token == places.size() || places[token].line >= comments.size())
      at.push_back(lines.size());
    else
      at.push_back(comments[places[token].line]);
  }
  std::vector<std::string> out;
  out.reserve(lines.size() + marks.size());
  std::size_t next = 0;
  for (std::size_t i = 0; i <= lines.size(); ++i) {
    for (; next < at.size() && at[next] == i; ++next) out.emplace_back(kQuiraMarkLine);
    if (i < lines.size()) out.push_back(std::move(lines[i]));
  }
  return out;
}

}  // namespace

std::vector<std::string> QuiraTextToPhonemes(std::string_view text) {
  bool loneWord = false;
  return PhonemesOf(text, nullptr, nullptr, loneWord);
}

std::vector<std::string> QuiraTextToMbrolaLines(std::string_view text) {
  if (text.find(kQuiraMark) != std::string_view::npos) return MarkedMbrolaLines(text);
  return MbrolaLinesOf(text, nullptr, nullptr);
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
