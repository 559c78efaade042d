// Phoneme timing, pitch and the diphone check: the phoneme list of the letter-to-sound stage
// becomes MBROLA input lines ("a 116 80 245"), with durations from the prosody file, pitch
// points from each word's contour, and a short "_" or "y" wherever the voice lacks a pair.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace falare {

// Reads the voice's diphone list ("a-b" lines; "!", "*", ";" start comments). False when the
// file is missing or unreadable.
bool LoadDiphoneList(const std::string& fileName);
void FreeDiphoneList();
int DiphoneCount();
// Whether the voice has the pair (letter case ignored).
bool HasDiphone(std::string_view first, std::string_view second);

// Duration of a phoneme from the [DURAÇÃO] table (first entry wins), 100 when absent.
int PhonemeDuration(std::string_view name);

// Working state of one BuildMbrolaLines call.
struct MbrolaLineState {
  int percentage = 100;     // 145 from a stressed phoneme to the end of its word
  std::string contour = "555";
  int stress = 0;           // 0 before the first point, 1 after it, 2 at the stress, 3 after it
  int wordLength = 0;       // 1 + length of the token text
  std::string previous = "_";
  std::string current;
  bool last = false;        // the line is the word's last
  double pitchFactor = 1.0;
};

// "position pitch" of the line being built, or empty; advances the stress state.
std::string PitchPoint(MbrolaLineState& state);
// Appends "_ 50" or "y 50" when the voice lacks the pair (previous, current).
void CheckDiphone(MbrolaLineState& state, const std::string& line, std::vector<std::string>& out);

std::vector<std::string> BuildMbrolaLines(const std::vector<std::string>& phonemes,
                                          double pitchFactor, double durationFactor);

// Silence before the first phoneme of an utterance: MBROLA starts its first diphone (silence
// into the phoneme) in it. Measured on br4: from 10 ms on the onset of every first phoneme is
// whole, and MBROLA writes the first 5 ms as zeros whatever the length.
inline constexpr int kStartSilenceMs = 20;
// Silence after the last phoneme: the last diphone (phoneme into silence) fades out within
// 6 ms of the phoneme's end on br4, whatever the silence's length, and its sound is the same
// from 10 ms on.
inline constexpr int kEndSilenceMs = 20;

// Whether an output line is a silence ("_ 120", "_ 120 50 220").
bool IsSilenceLine(std::string_view line);
// Sets the duration of a phoneme line, keeping its name and pitch points.
std::string WithDuration(std::string_view line, long long milliseconds);
// The silences at the edges of an utterance become one short silence each: the pause of the
// phrase limit (and any pause of punctuation before the first or after the last phoneme) is
// for between sentences, not for the start or end of what is said. Pauses between phonemes
// stay as they are; word comments and empty lines are kept.
void ShortenEdgeSilences(std::vector<std::string>& lines);

// A word said alone (a letter's name, a key's name) is heard for at least this long at the
// natural speed (duration factor 1), as other voices say them (150 to 250 ms); never less
// than kShortestLoneWordFloorMs at any speed, so that it can be caught.
inline constexpr int kShortestLoneWordMs = 200;
inline constexpr int kShortestLoneWordFloorMs = 150;
// Lengthens the sound of the lines of a lone word to `shortestMs` when it is shorter: the
// time is added to its stressed vowel and the vowels after it (the last syllable), in
// proportion to their lengths, as a word said alone is drawn out.
void LengthenLoneWord(std::vector<std::string>& lines, int shortestMs);

}  // namespace falare
