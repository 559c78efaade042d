/*
 * Supplies the tests with the br4 voice's phoneme inventory, a probe of the phoneme pairs mbrola
 * lacks, and a filter that reduces a phoneme list to bare names. The probe puts every ordered pair
 * into one mbrola input file and reads the replacement warnings from its redirected standard
 * error.
 */
#include "quira_lang_support.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/temp_dir.h"

namespace falare::quira_test {

const std::vector<std::string>& VoicePhonemes() {
  static const std::vector<std::string> phonemes = {
      "_", "a",  "an", "@", "b", "d",  "e",  "ee", "en", "f", "g", "h", "i",
      "in", "j", "k",  "l", "lh", "m", "m2", "n",  "nh", "o", "on", "oo", "p",
      "r", "r2", "rr", "s", "s2", "t", "u",  "un", "v",  "w", "x",  "y", "z"};
  return phonemes;
}

std::set<std::string> ProbeMissingPairs(std::string& error) {
  namespace fs = std::filesystem;
  std::set<std::string> missing;
  test::TempDir tmp("quira_pairs");
  fs::path dir = tmp.path();
  std::error_code ec;
  {
    // The 39 phonemes give 39 × 39 = 1521 utterances. The stream closes at the end of the block,
    // so mbrola reads the whole file.
    std::ofstream in(dir / "in.pho");
    // Each pair in its own flushed utterance, with pitch points so mbrola stays stable.
    for (const auto& a : VoicePhonemes())
      for (const auto& b : VoicePhonemes())
        in << "_ 20 50 120\n" << a << " 60 50 120\n" << b << " 60 50 120\n_ 20 50 120\n#\n";
  }
  std::string command = "mbrola -e '" + kVoice + "' '" + (dir / "in.pho").string() + "' '" +
                        (dir / "out.raw").string() + "' 2> '" + (dir / "err.txt").string() + "'";
  int rc = std::system(command.c_str());
  std::ifstream err(dir / "err.txt");
  std::string line;
  while (std::getline(err, line)) {
    // "Warning: en-y unknown, replaced with _-_"
    if (line.rfind("Warning:", 0) == 0 && line.find(" unknown") != std::string::npos) {
      std::istringstream words(line);
      std::string warning, pair;
      // The pair is the warning's second word, so "Warning: en-y unknown, ..." yields "en-y".
      words >> warning >> pair;
      missing.insert(pair);
    }
  }
  std::uintmax_t produced = fs::file_size(dir / "out.raw", ec);
  // A non-zero exit, a missing output file or empty audio sets the error, but the pairs collected
  // so far are still returned.
  if (rc != 0 || ec || produced == 0) error = "mbrola with " + kVoice + " did not run";
  return missing;
}

std::vector<std::string> PhonemeNames(const std::vector<std::string>& list) {
  std::vector<std::string> names;
  for (const auto& line : list) {
    // Comment lines, pause lines starting with "_" and empty lines yield no name.
    if (line.empty() || line[0] == ';' || line[0] == '_') continue;
    std::string name;
    for (char c : line)
      if (c != '>' && static_cast<unsigned char>(c) != 0xA8) name += c;
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

}  // namespace falare::quira_test
