// Programs and documents are opened through the shell (ShellExecuteEx with the "open" verb):
// a program with its arguments quoted one by one, a document or address by the shell's own
// association. No command interpreter ever sees a target.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/launcher.h"
#include "platform/windows/command_line.h"

namespace falare::platform {
namespace {

std::vector<HANDLE>& Started() {
  static std::vector<HANDLE> handles;
  return handles;
}

std::string Backslashes(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

bool EndsWithNoCase(const std::string& text, const char* suffix) {
  const std::string s(suffix);
  if (text.size() < s.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[text.size() - s.size() + i])) != s[i]) return false;
  return true;
}

}  // namespace

std::string QuoteArgument(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) return argument;
  std::string out = "\"";
  std::size_t slashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++slashes;
      continue;
    }
    // Backslashes count double only before a quote (the argument's own or the closing one).
    out.append(c == '"' ? slashes * 2 + 1 : slashes, '\\');
    slashes = 0;
    out.push_back(c);
  }
  out.append(slashes * 2, '\\');
  out.push_back('"');
  return out;
}

std::string JoinCommandLine(const std::vector<std::string>& arguments) {
  std::string line;
  for (const auto& a : arguments) {
    if (!line.empty()) line.push_back(' ');
    line += QuoteArgument(a);
  }
  return line;
}

// Texts are Windows-1252, the code page of the "A" functions on the systems the suite serves.
bool IsProgramFile(const std::string& path) {
  const std::string file = Backslashes(path);
  DWORD attributes = GetFileAttributesA(file.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  return EndsWithNoCase(file, ".exe") || EndsWithNoCase(file, ".com") || EndsWithNoCase(file, ".bat") ||
         EndsWithNoCase(file, ".cmd");
}

// Empty: the target itself goes to the shell, whose association chooses the program.
std::string DesktopOpener() { return std::string(); }

long StartProgram(const LaunchRequest& request) {
  ReapStartedPrograms();
  std::string file;
  std::string parameters;
  if (!request.program.empty()) {
    file = Backslashes(request.program);
    parameters = JoinCommandLine(request.arguments);
  } else if (request.arguments.size() == 1 && !request.arguments[0].empty()) {
    file = request.arguments[0];
  } else {
    return -1;
  }
  const std::string directory = Backslashes(request.directory);
  SHELLEXECUTEINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  info.lpVerb = "open";
  info.lpFile = file.c_str();
  info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
  info.lpDirectory = directory.empty() ? nullptr : directory.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExA(&info)) return -1;
  // A document handed to a program that was already running gives no process of its own.
  if (!info.hProcess) return 0;
  Started().push_back(info.hProcess);
  return static_cast<long>(GetProcessId(info.hProcess));
}

void ReapStartedPrograms() {
  auto& handles = Started();
  for (std::size_t i = 0; i < handles.size();) {
    if (WaitForSingleObject(handles[i], 0) == WAIT_OBJECT_0) {
      CloseHandle(handles[i]);
      handles.erase(handles.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
  }
}

void WaitForStartedPrograms() {
  for (HANDLE h : Started()) {
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);
  }
  Started().clear();
}

}  // namespace falare::platform
