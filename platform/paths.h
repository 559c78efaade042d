// Where things are on this machine: the data root, the "Windows directory" that holds
// FALARE.INI, the start-up directory, and the mapping of the suite's "c:\falwin\..." paths.
#pragma once
#include <string>
#include <string_view>

namespace falare::platform {

// <prefix>/share/falare beside the program's bin/; FALARE_DATA overrides it. On Windows the
// text is in the system's code page, as the file functions take it.
std::string DataRoot();
// The directory searched for FALARE.INI by its bare name: $XDG_CONFIG_HOME/falare
// (~/.config/falare when unset) on Linux, the Windows directory on Windows. No trailing
// separator.
std::string WindowsDirectory();
// Full path of the running program (UTF-8).
std::string ProgramPath();
// Current directory at start-up, without a trailing separator.
std::string StartupDirectory();

// A file named explicitly with --config: every profile read uses it.
void SetConfigFileOverride(std::string path);
const std::string& ConfigFileOverride();

// Whether this system's paths begin with a drive letter ("c:").
bool HasDriveLetters();

// Turns a suite path into a local one: "\" and "/" both separate, a leading "c:\falwin"
// (any case, any drive letter) becomes the data root; another drive letter is kept where
// the system has drive letters and dropped where it has not.
std::string MapPath(std::string_view suitePath);

bool FileExists(const std::string& path);

}  // namespace falare::platform
