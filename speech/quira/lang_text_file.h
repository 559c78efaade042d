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

// The name under which a file exists here: the name itself, or, when only that exists, its
// Windows-1252 letters written in UTF-8 (a path from the suite's settings, "...\joão\br4",
// on a system whose file names are UTF-8). The name itself when neither exists.
std::string LocalFileName(const std::string& fileName);

// Removes leading and trailing characters of code 32 or below.
std::string TrimControls(std::string_view s);

}  // namespace falare
