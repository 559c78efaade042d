// Intonation of the Portuguese engine: the prosody file's duration table, its dictionary of
// prosody keys and its contour rules; the tagging of a preprocessed text into key lines
// ("[XX]palavra") and the choice of a three-digit contour for each ("425|palavra").
// All texts are single-byte Windows-1252.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace falare {

inline constexpr int kMaxDurations = 100;
inline constexpr int kMaxProsodyKeys = 1000;
inline constexpr int kMaxContourRules = 300;

struct TDuracao {
  std::string phoneme;  // at most 2 characters
  std::int32_t duration = 0;  // milliseconds
};
struct TChave {
  std::string word;  // upper-case
  std::string key;   // at most 2 characters, upper-case
};
struct TProsodia {
  std::string previous, current, next;  // key patterns of at most 3 characters; empty = any
  std::string contour;                  // three characters
};

extern std::vector<TDuracao> DurationTable;  // file order
extern std::vector<TChave> KeyTable;         // sorted by word, ascending byte order
extern std::vector<TProsodia> ContourTable;  // file order
extern std::int32_t BaseHertz;
extern std::array<std::int32_t, 10> HertzTable;  // percentages of BaseHertz by digit

// Reads the prosody file (Windows-1252, or UTF-8 which is converted). Every fault is shown in
// the platform's message box and gives false.
bool LoadProsody(const std::string& fileName);
// Empties the tables and sets BaseHertz to 230 and HertzTable to zeros (a clean start).
void ResetProsody();

// The key of a word from the [CHAVES] section, or empty.
std::string FindProsodyKey(std::string_view word);

struct ProsodyToken {
  std::string text;
  bool punctuation = false;
  std::size_t start = 0;  // 0-based index of its first character in the text
};
// The token at the 1-based position p (blanks skipped first); p moves past it. An empty text
// at the end of the input.
ProsodyToken NextProsodyToken(std::string_view text, std::size_t& p);

// Where a token of the text went: the index of its first character and of its key line.
struct TokenPlace {
  std::size_t start = 0;
  std::size_t line = 0;
  bool word = false;  // a word, not a punctuation sign
};
// One "[key]text" line per token, with "[--]" at the start and after ! . ?; `places`, when
// given, receives one entry per token, in order.
std::vector<std::string> TagProsodyKeys(std::string_view text,
                                        std::vector<TokenPlace>* places = nullptr);
// One "ddd|text" line per key line.
std::vector<std::string> AssignContours(const std::vector<std::string>& keyLines);

}  // namespace falare
