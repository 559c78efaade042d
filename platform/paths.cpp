#include "platform/paths.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace falare::platform {
namespace fs = std::filesystem;

namespace {
std::string& OverridePath() {
  static std::string path;
  return path;
}
}  // namespace

std::string ProgramPath() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("mixerfal") : p.string();
}

std::string DataRoot() {
  if (const char* env = std::getenv("FALARE_DATA"); env && *env) return env;
  fs::path exe = ProgramPath();
  return (exe.parent_path().parent_path() / "share" / "falare").string();
}

std::string WindowsDirectory() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg) return (fs::path(xdg) / "falare").string();
  const char* home = std::getenv("HOME");
  return (fs::path(home && *home ? home : "/tmp") / ".config" / "falare").string();
}

std::string StartupDirectory() {
  static const std::string dir = [] {
    std::error_code ec;
    std::string d = fs::current_path(ec).string();
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    return d;
  }();
  return dir;
}

void SetConfigFileOverride(std::string path) { OverridePath() = std::move(path); }
const std::string& ConfigFileOverride() { return OverridePath(); }

std::string MapPath(std::string_view in) {
  std::string s(in);
  for (char& c : s)
    if (c == '\\') c = '/';
  auto lower = [](std::string t) {
    for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t;
  };
  bool drive = s.size() >= 2 && std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
  if (drive) {
    std::string rest = s.substr(2);
    std::string l = lower(rest);
    if (l == "/falwin" || l.rfind("/falwin/", 0) == 0) return DataRoot() + rest.substr(7);
    return rest.empty() ? std::string("/") : rest;
  }
  return s;
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

}  // namespace falare::platform
