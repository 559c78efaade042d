#include "platform/profile.h"

#include "platform/paths.h"

namespace falare::platform {

std::string ReadProfileString(const std::string& file, std::string_view section, std::string_view key,
                              std::string_view def, std::size_t maxChars) {
  std::string value;
  // The user's own FALARE.INI, or the one named with --config, lies over the shipped defaults:
  // a key it does not mention keeps the installed value, as in a full file.
  if (!ReadProfileValue(file, section, key, value) &&
      !(file != DefaultIniPath() && (ConfigFileOverride().empty() || file == ConfigFileOverride()) &&
        ReadProfileValue(DefaultIniPath(), section, key, value)))
    value = std::string(def);
  if (value.size() > maxChars) value.resize(maxChars);
  return value;
}

std::string BareIniPath() {
  if (!ConfigFileOverride().empty()) return ConfigFileOverride();
  std::string own = WindowsDirectory() + "/FALARE.INI";
  if (FileExists(own)) return own;
  std::string shipped = DefaultIniPath();
  return FileExists(shipped) ? shipped : own;
}

bool BareIniExists() {
  return FileExists(ConfigFileOverride().empty() ? WindowsDirectory() + "/FALARE.INI" : ConfigFileOverride());
}

std::string DefaultIniPath() { return DataRoot() + "/FALARE.INI"; }

}  // namespace falare::platform
