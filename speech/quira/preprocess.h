// Text preprocessing of the Portuguese engine: numbers, ordinals, abbreviations, consonant-only
// words and symbols become Portuguese words; only words and kept punctuation remain.
// All texts are single-byte Windows-1252.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace falare {

// Capacity of the abbreviation table; further lines of the file are ignored.
inline constexpr int kMaxAbbreviations = 2000;

// Loads "KEY=expansion" lines (Windows-1252, or UTF-8 which is converted). False when the file
// does not exist, cannot be opened or is binary (holds a NUL byte); the table is empty then.
bool LoadAbbreviations(const std::string& fileName);
// Number of abbreviations loaded.
int AbbreviationCount();
// Empties the abbreviation table.
void ClearAbbreviations();
// Expansion of the word (compared upper-cased, first key wins), or empty.
std::string LookupAbbreviation(std::string_view word);

// A text from outside (UTF-8, or Windows-1252 when it is not valid UTF-8) in the engine's
// Windows-1252. Characters Windows-1252 cannot hold (emoji, arrows) become a blank, never "?"
// (which would give the words around them a question's contour).
std::string QuiraInputText(std::string_view text);

// Rewrites a text into words and kept punctuation (blank ! ( ) , . : ; ?): first the written
// forms read with their context (money, dates, times, quantities, percentages, identifiers,
// Roman numerals, acronyms, e-mail, typographic marks), then numbers, abbreviations,
// consonant-only words and symbols.
std::string PreprocessText(std::string_view text);
// The same, noting for each byte of the result the index in `text` where the reading that
// wrote it began (a number, a date, a word, a sign): the place of each word in the input.
std::string PreprocessText(std::string_view text, std::vector<std::uint32_t>* sources);

// Reads the number starting at the 1-based position p (at a digit); p moves past it.
std::string ReadNumber(std::string_view text, std::size_t& p);
std::string CardinalToWords(std::uint64_t value);
enum class Gender { Masculine, Feminine };
std::string OrdinalToWords(std::uint64_t value, Gender gender);
// Reads the letter span at the 1-based position p; p moves past it. Consonant-only spans that are
// not abbreviations are spelled with the character names.
std::string ReadWordSpan(std::string_view text, std::size_t& p);
// Name of a Windows-1252 character, or empty.
std::string CharacterName(unsigned char c);

// Windows-1252 letter case mapping.
char UpperCp1252(char c);
char LowerCp1252(char c);
std::string UpperCp1252(std::string_view s);
std::string LowerCp1252(std::string_view s);

}  // namespace falare
