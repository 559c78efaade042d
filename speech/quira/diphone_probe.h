// Asks the installed MBROLA voice which phoneme pairs it has, and writes the diphone list the
// engine reads. All pairs of the voice's phonemes are sent in one walk that uses each pair
// once; the pairs the synthesizer warns about are the missing ones.
#pragma once
#include <string>
#include <vector>

namespace falare {

// The phonemes the engine's rules produce (and "_", the silence).
const std::vector<std::string>& QuiraVoicePhonemes();

// Probes the voice database at the path; on success `pairs` holds the existing pairs as
// "a-b", sorted. Needs the mbrola program (the library does not tell which pairs it lacks).
// Must not run while the engine is open: it starts and closes the synthesizer itself.
bool ProbeDiphones(const std::string& databasePath, std::vector<std::string>& pairs,
                   std::string& error);
// Probes and writes the list ("a-b" lines after ";" comment lines) to the file.
bool ProbeDiphonesToFile(const std::string& databasePath, const std::string& outFile,
                         std::string& error);

}  // namespace falare
