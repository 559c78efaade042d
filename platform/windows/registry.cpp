// Registry reads through the Windows registry itself. A program reads its own view: the 32-bit
// build sees what 32-bit installers (MBROLA's among them) wrote.
#include <windows.h>

#include <string>

#include "platform/registry.h"

namespace falare::platform {

bool ReadRegistryValue(RegistryRoot root, std::string_view path, std::uint32_t expectedType,
                       std::vector<std::uint8_t>& data) {
  const std::size_t p = LastCharPosition('\\', path);
  if (p == 0) return false;
  const std::string key(path.substr(0, p - 1));
  const std::string valueName(path.substr(p));
  HKEY rootKey = root == RegistryRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  HKEY handle = nullptr;
  if (RegOpenKeyExA(rootKey, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  DWORD type = 0, size = 0;
  bool ok = RegQueryValueExA(handle, valueName.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
  std::vector<std::uint8_t> got;
  if (ok) {
    // One byte more than asked: a text stored without its zero still gets one.
    got.assign(size + 1, 0);
    DWORD read = size;
    ok = RegQueryValueExA(handle, valueName.c_str(), nullptr, &type, got.data(), &read) == ERROR_SUCCESS &&
         type == expectedType;
    got.resize(read);
    if (ok && type == REG_SZ && (got.empty() || got.back() != 0)) got.push_back(0);
  }
  RegCloseKey(handle);
  if (!ok) return false;
  data = std::move(got);
  return true;
}

}  // namespace falare::platform
