// Reading of the engine's text data files (rules, exceptions, abbreviations).
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace falare {

// Reads a text file into lines (line ends LF, CR LF or CR removed). Windows-1252 is the file
// format; a file that is valid UTF-8 with accented letters is converted to Windows-1252.
// False when the file cannot be opened, is not a regular file, or holds a NUL byte (binary).
bool ReadLanguageFileLines(const std::string& fileName, std::vector<std::string>& lines);

// Removes leading and trailing characters of code 32 or below.
std::string TrimControls(std::string_view s);

}  // namespace falare
