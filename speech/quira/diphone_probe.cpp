/*
 * Finds the phoneme pairs an MBROLA voice lacks by feeding it every ordered pair of
 * QuiraVoicePhonemes in one walk, sent in flushed batches, and collecting the "unknown" warnings
 * it prints. Once the database opens, the synthesizer is closed and the library unloaded whether
 * the probe succeeds or fails. The pairs that drew no warning are returned sorted.
 * ProbeDiphonesToFile writes them out after two comment lines.
 */
#include "speech/quira/diphone_probe.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/mbrola.h"
#include "platform/text.h"

namespace falare {
namespace {

// Hierholzer's walk over the complete graph with loops: every ordered pair exactly once.
std::vector<int> PairWalk(int n) {
  // nextEdge[v] is the next vertex to leave v toward. The walk has n*n+1 entries, and each
  // adjacent two form one ordered pair. For n=2 it comes out as 0,0,1,1,0, which covers 0-0, 0-1,
  // 1-1 and 1-0.
  std::vector<int> nextEdge(n, 0);
  std::vector<int> stack{0};
  std::vector<int> walk;
  while (!stack.empty()) {
    int v = stack.back();
    if (nextEdge[v] < n) {
      stack.push_back(nextEdge[v]++);
    } else {
      walk.push_back(v);
      stack.pop_back();
    }
  }
  std::reverse(walk.begin(), walk.end());
  return walk;
}

// "Warning: a-b unknown, replaced with _-_" gives the pair "a-b".
void ParseMissing(const std::string& warnings, std::set<std::string>& missing) {
  std::istringstream in(warnings);
  std::string line;
  const std::string head = "Warning: ";
  while (std::getline(in, line)) {
    if (line.rfind(head, 0) != 0) continue;
    std::size_t end = line.find(" unknown", head.size());
    if (end == std::string::npos) continue;
    // The text between the head and " unknown" is the pair. The set drops repeated warnings.
    missing.insert(line.substr(head.size(), end - head.size()));
  }
}

}  // namespace

const std::vector<std::string>& QuiraVoicePhonemes() {
  static const std::vector<std::string> phonemes = {
      "_",  "a",  "an", "@",  "b",  "d",  "e",  "ee", "en", "f",  "g",  "h",  "i",
      "in", "j",  "k",  "l",  "lh", "m",  "m2", "n",  "nh", "o",  "on", "oo", "p",
      "r",  "r2", "rr", "s",  "s2", "t",  "u",  "un", "v",  "w",  "x",  "y",  "z"};
  return phonemes;
}

bool ProbeDiphones(const std::string& databasePath, std::vector<std::string>& pairs,
                   std::string& error) {
  using namespace platform;
  pairs.clear();
  if (!LoadMbrola()) {
    error = std::string("sintetizador MBROLA não encontrado"_w);
    return false;
  }
  if (!MbrolaUsesProgram()) {
    error = std::string("a sondagem de difones precisa do programa mbrola"_w);
    return false;
  }
  if (init_MBR(databasePath.c_str()) < 0) {
    error = std::string("voz do MBROLA não pôde ser aberta: "_w) + databasePath;
    UnloadMbrola();
    return false;
  }
  const std::vector<std::string>& ph = QuiraVoicePhonemes();
  const int n = static_cast<int>(ph.size());
  std::vector<int> walk = PairWalk(n);
  std::set<std::string> missing;
  std::vector<std::int16_t> buffer(16000);
  // Called once before the walk with its result dropped, so only the warnings taken after each
  // batch are parsed.
  TakeMbrolaWarnings();
  // Batches end with a flush; each batch starts with the last phoneme of the one before, so
  // that the pair across the cut is still tried. Every phoneme carries a pitch point.
  constexpr std::size_t kBatch = 400;
  bool ok = true;
  // Batches start every 400 entries and take up to 401, so each one repeats the last entry of the
  // one before. With 39 phonemes the walk has 1522 entries and runs in 4 batches. The start+1 test
  // skips a batch that would hold a single entry and so no pair.
  for (std::size_t start = 0; start + 1 < walk.size() && ok; start += kBatch) {
    std::size_t end = std::min(walk.size(), start + kBatch + 1);
    for (std::size_t i = start; i < end && ok; ++i) {
      // In MBROLA's phoneme format, this is 60 ms long with a pitch of 200 Hz at 50% of the
      // duration.
      std::string line = ph[walk[i]] + " 60 50 200";
      if (write_MBR(line.c_str()) < 0) ok = false;
    }
    flush_MBR();
    // Drains the synthesized sound and throws it away; only the warnings are used.
    while (read_MBR(buffer.data(), static_cast<int>(buffer.size())) > 0) {
    }
    if (lastError_MBR() != 0) ok = false;
    ParseMissing(TakeMbrolaWarnings(), missing);
  }
  if (!ok) error = std::string("o sintetizador MBROLA falhou durante a sondagem: "_w) + lastErrorStr_MBR();
  close_MBR();
  UnloadMbrola();
  if (!ok) return false;
  // Every pair of the phoneme list counts as present unless some batch warned about it.
  for (const std::string& a : ph)
    for (const std::string& b : ph) {
      std::string pair = a + "-" + b;
      if (!missing.count(pair)) pairs.push_back(pair);
    }
  std::sort(pairs.begin(), pairs.end());
  return true;
}

bool ProbeDiphonesToFile(const std::string& databasePath, const std::string& outFile,
                         std::string& error) {
  std::vector<std::string> pairs;
  if (!ProbeDiphones(databasePath, pairs, error)) return false;
  std::ofstream out(outFile, std::ios::binary | std::ios::trunc);
  if (!out) {
    error = std::string("arquivo não pode ser criado: "_w) + outFile;
    return false;
  }
  // The total counts every ordered pair: 39 × 39 = 1521 for this list.
  const std::size_t all = QuiraVoicePhonemes().size() * QuiraVoicePhonemes().size();
  out << "; Pares de fonemas que a voz tem, sondados em " << databasePath << "\n";
  out << "; " << pairs.size() << " de " << all << " pares\n";
  for (const std::string& p : pairs) out << p << "\n";
  out.flush();
  // Checked after the flush, so a failed write of any line becomes an error.
  if (!out) {
    error = "erro ao gravar " + outFile;
    return false;
  }
  return true;
}

}  // namespace falare
