/*
 * Answers where things are: the start-up directory, worked out once and cached; the --config
 * override, kept in one function-local string that SetConfigFileOverride writes and
 * ConfigFileOverride reads; and MapPath, which rewrites suite paths using DataRoot and
 * HasDriveLetters.
 */
#include "platform/paths.h"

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

std::string StartupDirectory() {
  static const std::string dir = [] {
    std::error_code ec;
    // Trailing separators are cut, but a root keeps its own: "/home/u/" becomes "/home/u", while
    // "/" and "C:\" stay as they are.
    std::string d = fs::current_path(ec).string();
    while (d.size() > 1 && (d.back() == '/' || d.back() == '\\') && d[d.size() - 2] != ':') d.pop_back();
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
    // The prefix is compared in lower case but cut from the original text. For example,
    // "C:\FalWin\Voz" gives rest "/FalWin/Voz", and dropping its seven characters leaves
    // DataRoot() + "/Voz".
    if (l == "/falwin" || l.rfind("/falwin/", 0) == 0) return DataRoot() + rest.substr(7);
    if (HasDriveLetters()) return s;
    return rest.empty() ? std::string("/") : rest;
  }
  return s;
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

}  // namespace falare::platform
