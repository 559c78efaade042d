// Where the program and its files are on Windows: the data root beside the program's folder,
// FALARE.INI in the Windows directory; and the console the program's text goes to.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/paths.h"

namespace falare::platform {
namespace {

// The folder of the running program in the system's code page, without a trailing "\".
std::string ProgramDirectoryAnsi() {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    DWORD n = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return ".";
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  std::size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? std::string(".") : path.substr(0, cut);
}

std::string ParentOf(const std::string& dir) {
  std::size_t cut = dir.find_last_of("\\/");
  return cut == std::string::npos ? std::string(".") : dir.substr(0, cut);
}

// Text for the console, set up before main: the programs print UTF-8, so the console they write
// to reads UTF-8 while they run and gets its own code page back at the end. A window program
// (mixerfal.exe) started from cmd has no standard output; it takes its parent's console, so
// that --help and the command-line errors are seen where they were asked for.
class ConsoleText {
 public:
  ConsoleText() {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if ((out == nullptr || out == INVALID_HANDLE_VALUE) && AttachConsole(ATTACH_PARENT_PROCESS)) {
      std::freopen("CONOUT$", "w", stdout);
      std::freopen("CONOUT$", "w", stderr);
    }
    if (GetConsoleWindow() != nullptr) {
      previous_ = GetConsoleOutputCP();
      SetConsoleOutputCP(CP_UTF8);
    }
  }
  ~ConsoleText() {
    std::fflush(stdout);
    std::fflush(stderr);
    if (previous_ != 0) SetConsoleOutputCP(previous_);
  }

 private:
  UINT previous_ = 0;
};
const ConsoleText kConsoleText;

}  // namespace

std::string ProgramPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return "mixerfal.exe";
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  int bytes = WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0,
                                  nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
  if (bytes > 0)
    WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), utf8.data(), bytes,
                        nullptr, nullptr);
  return utf8;
}

std::string DataRoot() {
  if (const char* env = std::getenv("FALARE_DATA"); env && *env) return env;
  // <prefix>\bin\mixerfal.exe (and <prefix>\bin64\ in the package) -> <prefix>\share\falare
  return ParentOf(ProgramDirectoryAnsi()) + "\\share\\falare";
}

std::string WindowsDirectory() {
  char dir[MAX_PATH + 1] = {};
  UINT n = GetWindowsDirectoryA(dir, sizeof dir);
  if (n == 0 || n > MAX_PATH) return "C:\\WINDOWS";
  std::string d(dir, n);
  while (d.size() > 3 && (d.back() == '\\' || d.back() == '/')) d.pop_back();
  return d;
}

bool HasDriveLetters() { return true; }

}  // namespace falare::platform
