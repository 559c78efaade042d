// Quira, the suite's Brazilian Portuguese text-to-speech engine: text becomes phonemes with
// durations and pitch points, MBROLA makes the sound, and the samples are played through the
// wave output or written to a WAV file. One engine per program.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace falare {

// Name of the WAV file to write (empty: play mode). Read by the next QuiraOpen.
void QuiraSetOutputFile(const std::string& fileName);
// Loads the synthesizer, opens the voice database and reads the five data files; empty
// arguments take the defaults "br4", "portug.nrl", "portug.exc", "portug.abr", "portug.pro",
// "portug.dfn". True when ready.
bool QuiraOpen(const std::string& database, const std::string& rulesFile,
               const std::string& exceptionsFile, const std::string& abbreviationsFile,
               const std::string& prosodyFile, const std::string& diphoneFile);
void QuiraSetFactors(double pitchFactor, double durationFactor);
// Speaks (or writes) the text; false when the synthesizer reported an error or a file write
// failed.
bool QuiraSpeak(std::string_view text);
bool QuiraSpeaking();
void QuiraStop();
void QuiraClose();

// The reason of the last failed QuiraOpen: one of "Erro na base de dados de português",
// "Erro no arquivo de abreviaturas", "Erro no arquivo de prosódia", "Arquivo de saída não
// pode ser criado" (Windows-1252), or empty.
const std::string& QuiraLastError();

// Which step of the last QuiraOpen failed, for callers that explain it (the command line).
enum class QuiraFailure {
  None,
  NoSynthesizer,   // no MBROLA library or program
  VoiceDatabase,   // the voice database could not be opened
  LanguageData,    // rules or exceptions
  Abbreviations,
  Prosody,         // prosody file or diphone list
  OutputFile,      // the output file could not be created or written
};
QuiraFailure QuiraLastFailure();
// The voice database path the last QuiraOpen used.
const std::string& QuiraDatabasePath();

// The voice database path for a name: the registry, else the suite's default location.
std::string QuiraFindDatabase(const std::string& database);
// Loads the five data files only (steps of QuiraOpen without the synthesizer), for tools
// that print phonemes; same failure texts.
bool QuiraLoadData(const std::string& rulesFile, const std::string& exceptionsFile,
                   const std::string& abbreviationsFile, const std::string& prosodyFile,
                   const std::string& diphoneFile);
// The stages of QuiraSpeak up to the letter-to-sound rules, and up to the synthesizer input.
std::vector<std::string> QuiraTextToPhonemes(std::string_view text);
std::vector<std::string> QuiraTextToMbrolaLines(std::string_view text);

// A byte that stands for an index mark inside a text given to QuiraTextToMbrolaLines: never
// spoken, it comes out as one line kQuiraMarkLine at the place of the word it precedes.
inline constexpr char kQuiraMark = '\x1F';
inline constexpr std::string_view kQuiraMarkLine = ";\x1F";

// The pause in milliseconds that the prosody file puts after a punctuation sign ('.', ',',
// '?', '!', ';', ':'; ' ' for the phrase limit), at the current duration factor, so that
// sentences spoken separately can be joined as the whole text would have joined them. 0 for
// any other sign.
int QuiraPauseAfter(char sign);

}  // namespace falare
