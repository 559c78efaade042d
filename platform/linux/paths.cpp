// Where the program and its files are on Linux.
#include "platform/paths.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace falare::platform {
namespace fs = std::filesystem;

std::string ProgramPath() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  // If /proc/self/exe cannot be read, only a bare file name comes back, so DataRoot then yields
  // the relative path share/falare.
  return ec ? std::string("mixerfal") : p.string();
}

std::string DataRoot() {
  if (const char* env = std::getenv("FALARE_DATA"); env && *env) return env;
  fs::path exe = ProgramPath();
  // Goes two levels up from the executable: /usr/bin/falare gives /usr/share/falare.
  return (exe.parent_path().parent_path() / "share" / "falare").string();
}

std::string WindowsDirectory() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg) return (fs::path(xdg) / "falare").string();
  const char* home = std::getenv("HOME");
  // With HOME unset or empty this falls back to /tmp/.config/falare.
  return (fs::path(home && *home ? home : "/tmp") / ".config" / "falare").string();
}

bool HasDriveLetters() { return false; }

}  // namespace falare::platform
