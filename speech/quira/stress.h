// Stress position of a Portuguese word: written accent first, then the endings.
#pragma once
#include <string_view>

namespace falare {

// 1-based position of the stressed vowel in the word (Windows-1252), 0 when it has no vowel.
// A written accent decides (an acute or circumflex before a tilde: "órgão"), else the last
// one (à á â ã é ê í ó ô õ ú); otherwise the endings: a final
// vowel or -s, -m (and a plural -ns) stress the syllable before, other consonants and a final
// -i or -u the last one; a glide between vowels ("maio", "meio") gives the stress to the vowel
// before it.
int FindStressPosition(std::string_view word);

}  // namespace falare
