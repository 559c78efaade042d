// The few registry reads the Portuguese engine makes. Our own registry file comes first
// (registro.ini in the directory of FALARE.INI, in the manner of exported registry files),
// then what the machine shows: an MBROLA voice installed as <dir>/<voice>/<voice> answers the
// key SOFTWARE\TCTS\Mbrola\databases\<voice>.
//
// Registry file format (Windows-1252 or UTF-8):
//   [HKEY_LOCAL_MACHINE\SOFTWARE\TCTS\Mbrola\databases\br4]
//   @="/usr/share/mbrola/br4/br4"        the key's default value (a text)
//   "Nome"="texto"                        a named text value (quotes optional)
//   "Conta"=dword:0000002a                a 32-bit number
// Key and value names are compared without regard to letter case; ";" starts a comment line.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace falare::platform {

enum class RegistryRoot { LocalMachine, CurrentUser };

inline constexpr std::uint32_t kRegString = 1;  // REG_SZ
inline constexpr std::uint32_t kRegDword = 4;   // REG_DWORD

// 1-based position of the last occurrence of c in text, 0 when absent.
std::size_t LastCharPosition(char c, std::string_view text);

// path = key + "\" + value name (an empty value name reads the key's default value). True and
// the value's bytes (a text with its terminating zero) when it exists with the expected type.
bool ReadRegistryValue(RegistryRoot root, std::string_view path, std::uint32_t expectedType,
                       std::vector<std::uint8_t>& data);
// A text value; `text` is left as it was on failure.
bool ReadRegistryString(RegistryRoot root, std::string_view path, std::string& text);

// The registry file read first: registro.ini in the Windows directory (FALARE_REGISTRY
// overrides it).
std::string RegistryFilePath();
// Directories searched for MBROLA voices: FALARE_MBROLA_DIRS (":"-separated) or
// /usr/share/mbrola and /usr/local/share/mbrola.
std::vector<std::string> MbrolaVoiceDirectories();

}  // namespace falare::platform
