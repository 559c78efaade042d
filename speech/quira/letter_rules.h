// Exceptions dictionary and letter-to-sound rules of the Portuguese engine: contour lines
// ("ddd|token") become the phoneme list that timing and pitch work on.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace falare {

inline constexpr int kMaxExceptions = 15000;

// Loads the rules file ("left(target)right=out&put"); false when it cannot be opened, is binary
// (holds a NUL byte) or holds no rule at all. Frees rules loaded before.
bool LoadLetterRules(const std::string& fileName);
// Loads the exceptions file ("WORD=ALIAS"); false when it cannot be opened or is binary.
bool LoadExceptionDictionary(const std::string& fileName);
void FreeLetterRules();
// Number of rules and exceptions loaded (for diagnostics and tests).
int LetterRuleCount();
int ExceptionCount();

// Replaces an upper-case word by its alias; trailing S and M are stripped while looking.
void ApplyExceptionDictionary(std::string& word);
// Appends the phonemes of an upper-case word; stress is the 1-based letter position (0 = none).
void TranscribeWord(std::string_view word, int stress, std::vector<std::string>& list);
bool IsUnstressedWord(std::string_view word);
void AddPauseMark(char c, std::vector<std::string>& list);
void ApplyLiaison(std::vector<std::string>& list);

// Input: the lines AssignContours produces ("ddd|token"). Output: the phoneme list: ";ddd|token"
// headers, phoneme lines, empty lines ending words, "__" and "_," style pauses. A phoneme line
// may begin with ">" (the stressed phoneme) and then "¨" (code 168: the shipped rules put it on
// every consonant, so that the lengthening of the stressed vowel ends there); both are marks,
// not part of the phoneme's name. Liaison turns a word-final r2 into r and s2 into z before a
// word that begins with a vowel, stressed or not. A rule whose left context begins with "^"
// applies only when its target begins at the stressed letter. With `loneWord` (a text of one
// word, such as a letter's or a key's name said alone) the word is stressed even when it is
// one of the words read without stress in a phrase ("a", "bê", "sim").
std::vector<std::string> TranscribeText(const std::vector<std::string>& contourLines,
                                        bool loneWord = false);

}  // namespace falare
