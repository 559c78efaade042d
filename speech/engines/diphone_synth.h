// The own diphone synthesizer: speaks the translator's unit text by concatenating recorded
// units (8-bit unsigned mono, 11025 samples per second) from a sorted index (.IND) and its
// sound data (.DIF), with silences for word gaps and punctuation. Units named "_" + character
// code are whole letter recordings of the letters directory. The sound is collected in one
// 64000-byte buffer (44 bytes of RIFF header, then samples), queued to the sound device each
// time it is nearly full, and played to its end at the end of the text: speaking is synchronous.
//
// Index file: 15-byte records, no header, sorted by name (byte order, a prefix first), names in
// upper case: length (0..8), 8 name bytes, unit length (16-bit LE), offset in the .DIF (32-bit LE).
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace falare {

// The directory of the unit database and the translator's files ([TRADUTOR] "DIRDIFONES"),
// always ending in "\".
extern std::string DiphoneDirectory;

// 0 ready; 1 a directory, the index or the sound data cannot be opened; 2 the rules or the
// exceptions cannot be loaded.
std::int32_t StartDiphoneSynthesizer();
// Frees the buffer, the rules, the index and closes the sound data; harmless when not started.
void EndDiphoneSynthesizer();
// Bytes cut from the end of shortened units, least length a shortened unit keeps, silence
// after a word.
void SetDiphoneTuning(std::int32_t cut, std::int32_t minimum, std::int32_t wordGap);
// Speaks unit text; returns when everything has been played (or a key stopped it).
// `phraseEnds` false: more of the phrase follows, so its last stress rises like the others and
// does not fall (see UnitTone).
void SpeakDiphones(std::string_view unitText, bool noPunctuationPauses, bool phraseEnds = true);

// The pitch a unit was made at, told by the first character of its name in the index. Unit
// text handed over at once is one phrase, said as a Brazilian statement: unstressed syllables at
// the level pitch ("$"), stressed syllables rising ("+") until the phrase's last one, which falls
// ("!"), and what follows it low ("."). A database without the toned units is spoken with its
// "$" units alone.
enum class UnitTone { Level, Accent, Nucleus, Low };
char TonePrefix(UnitTone tone);

// Where each finished piece (a complete RIFF/WAVE image) goes: to PlaySoundImage unless another
// receiver is installed (files, measurements, tests). An empty function restores the default.
using DiphoneSoundSink = std::function<void(const std::uint8_t* image)>;
void SetDiphoneSoundSink(DiphoneSoundSink sink);

// What happened to the unit names SpeakUnits produced since the last call: how many there
// were, how many were found as they are (index or letter file), how many gave no sound at all
// and how many gave only noise.
struct DiphoneUnitCounts {
  long names = 0;
  long direct = 0;
  long silent = 0;
  long noiseOnly = 0;
  std::map<std::string, long> missing;  // names not found as they are, with their counts
};
DiphoneUnitCounts TakeDiphoneUnitCounts();

// One index record as stored (the name is upper-cased and cut to 8 characters).
std::string EncodeDiphoneRecord(std::string_view name, std::uint16_t length, std::uint32_t offset);
// Number of index entries in use (records pointing past the sound data are left out).
int DiphoneEntryCount();

// Start values of the tuning and the state (tests).
void ResetDiphoneSynthesizerForTests();

}  // namespace falare
