// Profile files in the Windows format: "[SECTION]" lines, then "KEY=VALUE" lines.
// Sections and keys are found without regard to case; the first occurrence wins.
#pragma once
#include <string>
#include <string_view>

namespace falare::platform {

// The value of section/key in the file, at most maxChars characters; `def` when the file,
// the section or the key is missing. The user's FALARE.INI (when no --config file is named)
// lies over the default one shipped in the data root: keys it lacks are read from there. Blanks around keys and values and a pair of quotes
// around a value are removed. Files in UTF-8 are converted to Windows-1252 on load.
std::string ReadProfileString(const std::string& file, std::string_view section,
                              std::string_view key, std::string_view def = {},
                              std::size_t maxChars = 255);

// The system's own reader of one profile file: true and the value (blanks around keys and
// values and a pair of quotes around a value removed, Windows-1252) when the file has the
// key in the section. Used by ReadProfileString.
bool ReadProfileValue(const std::string& file, std::string_view section, std::string_view key,
                      std::string& value);

// The file the bare name "FALARE.INI" means: the --config file when given, else FALARE.INI in
// the Windows directory, else the default FALARE.INI shipped in the data root.
std::string BareIniPath();
// Whether the Windows directory (or the --config override) holds the file.
bool BareIniExists();
// The default configuration shipped in the data root.
std::string DefaultIniPath();

}  // namespace falare::platform
