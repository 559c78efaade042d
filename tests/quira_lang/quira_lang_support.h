// Helpers shared by the Quira language tests: data paths and the voice's phoneme pairs.
#pragma once
#include <set>
#include <string>
#include <vector>

namespace falare::quira_test {

inline const std::string kDataDir = FALARE_SOURCE_DIR "/data/quira/";
inline const std::string kFixtureDir = FALARE_SOURCE_DIR "/tests/quira_lang/fixtures/";
inline const std::string kVoice = "/usr/share/mbrola/br4/br4";
inline const std::string kWordList = "/usr/share/dict/brazilian";

// The phonemes of the br4 voice.
const std::vector<std::string>& VoicePhonemes();

// Asks mbrola which pairs of the voice's phonemes it lacks ("a-b" texts). Empty with an error
// text when mbrola could not be run.
std::set<std::string> ProbeMissingPairs(std::string& error);

// Phoneme names of a phoneme list of one word or text: headers, pauses, empty lines and the
// marks ">" and "¨" removed.
std::vector<std::string> PhonemeNames(const std::vector<std::string>& list);

}  // namespace falare::quira_test
