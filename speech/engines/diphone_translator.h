// The text-to-diphone translator: written Portuguese (Windows-1252) into the unit text the
// diphone synthesizer speaks. Accented letters become a letter followed by a mark, whole words
// may be replaced from an exceptions dictionary, the stressed vowel is marked in upper case by
// the Portuguese stress rules, and context-sensitive letter rules turn each word into units;
// words without vowels are spelled.
//
// Unit text: one group per word, "[" + the outputs of the rules applied, separated by "/", + "]";
// a spelled word gives "[ /_c]" for each character c.
#pragma once
#include <string>
#include <string_view>

namespace falare {

// Loads the letter rules (lines "left(match)right=output|"); false when the file cannot be
// opened. Replaces the rules loaded before.
bool LoadRules(const std::string& fileName);
// Loads the exceptions dictionary (lines "word=replacement"); false when it cannot be opened.
bool LoadExceptions(const std::string& fileName);
// Frees every rule (the exceptions stay).
void FreeRules();

// Translates a run of words into unit text (output is replaced).
void TranslateToDiphones(std::string_view text, std::string& output);
std::string TranslateToDiphones(std::string_view text);

// The first step of the translation, open for tests: w and y beside letters become u and i,
// accented letters become letter + mark, control and unknown characters the byte 1.
std::string PrepareText(std::string_view text);

// Number of rules and exceptions loaded (tests and tools).
int TranslatorRuleCount();
int TranslatorExceptionCount();

}  // namespace falare
