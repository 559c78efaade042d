// Stress position of a Portuguese word: written accent first, then the endings.
#pragma once
#include <string_view>

namespace falare {

// 1-based position of the stressed vowel in the word (Windows-1252), 0 when it has no vowel.
int FindStressPosition(std::string_view word);

}  // namespace falare
