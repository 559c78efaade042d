// Profile files through the system's own reader (GetPrivateProfileStringA), which finds sections
// and keys without regard to case and removes blanks and a pair of quotes around a value.
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/profile.h"
#include "platform/text.h"

namespace falare::platform {
namespace {

// A default no file can hold, so a missing key is told apart from an empty value.
constexpr char kAbsent[] = "\x01\x02\x03";

// The file's full path: a bare or relative name would be looked for in the Windows directory.
std::string FullPath(const std::string& file) {
  std::string path = file;
  std::replace(path.begin(), path.end(), '/', '\\');
  char full[MAX_PATH * 2] = {};
  DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  return n > 0 && n < sizeof full ? std::string(full, n) : path;
}

}  // namespace

bool ReadProfileValue(const std::string& file, std::string_view section, std::string_view key,
                      std::string& value) {
  const std::string path = FullPath(file);
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  const std::string sectionName(section), keyName(key);
  if (sectionName.empty() || keyName.empty()) return false;
  std::string buffer(1024, '\0');
  for (;;) {
    DWORD n = GetPrivateProfileStringA(sectionName.c_str(), keyName.c_str(), kAbsent, buffer.data(),
                                       static_cast<DWORD>(buffer.size()), path.c_str());
    if (n + 1 < buffer.size() || buffer.size() >= 65536) {
      buffer.resize(n);
      break;
    }
    buffer.assign(buffer.size() * 4, '\0');  // the value filled the buffer: ask again
  }
  if (buffer == kAbsent) return false;
  value = LooksLikeUtf8(buffer) ? Utf8ToCp1252(buffer) : buffer;
  return true;
}

}  // namespace falare::platform
