// The parts of the registry reader every system shares; ReadRegistryValue is the system's own.
#include "platform/registry.h"

namespace falare::platform {

std::size_t LastCharPosition(char c, std::string_view text) {
  for (std::size_t i = text.size(); i > 0; --i)
    if (text[i - 1] == c) return i;
  return 0;
}

bool ReadRegistryString(RegistryRoot root, std::string_view path, std::string& text) {
  std::vector<std::uint8_t> data;
  if (!ReadRegistryValue(root, path, kRegString, data) || data.empty()) return false;
  text.assign(data.begin(), data.end() - 1);
  return true;
}

}  // namespace falare::platform
