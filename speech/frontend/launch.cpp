/*
 * Turns a word the user picked into a launch request and starts it. ChooseLaunch picks the
 * program. Web addresses and documents look up an opener in the suite configuration, and
 * Configured turns that value, split by SplitCommandLine, into a program plus arguments. EXE and
 * COM targets, and executable files without a dot, run as themselves, and anything else goes to
 * the desktop opener. LocalPath resolves relative targets against the current directory.
 * OpenDocument builds the request, then waits for speech to go idle both before and after
 * StartProgram.
 */
#include "speech/frontend/launch.h"

#include <filesystem>
#include <system_error>

#include "console/keyboard.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "speech/frontend/speech.h"
#include "speech/frontend/speech_config.h"

namespace falare {

// A quote opens a run that ends only at the same quote character, so the other quote inside it is
// literal and an unclosed quote runs to the end. Example: view "my file" -x gives view, my file
// and -x. A bare pair of quotes still yields one empty word, because the opening quote sets
// inWord.
std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  char quote = 0;
  for (char c : line) {
    if (quote) {
      if (c == quote) quote = 0;
      else word += c;
    } else if (c == '"' || c == '\'') {
      quote = c;
      inWord = true;
    } else if (c == ' ' || c == '\t') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

namespace {

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool IsAbsolute(std::string_view t) {
  bool drive = t.size() >= 2 && ((t[0] >= 'A' && t[0] <= 'Z') || (t[0] >= 'a' && t[0] <= 'z')) && t[1] == ':';
  return drive || StartsWith(t, "\\") || StartsWith(t, "/");
}

// A target as a local path: suite-style paths are mapped, relative ones join the directory.
std::string LocalPath(std::string_view target, const std::string& directory) {
  std::string local = platform::MapPath(target);
  // The absolute test looks at the target as given, before mapping. An empty directory, as when
  // current_path failed, leaves the mapped path as it is.
  if (IsAbsolute(target) || directory.empty()) return local;
  return directory + (directory.back() == '/' ? "" : "/") + local;
}

// The configured program (with its own arguments) followed by the target.
platform::LaunchRequest Configured(const std::string& value, const std::string& target, const std::string& directory) {
  std::vector<std::string> words = SplitCommandLine(value);
  platform::LaunchRequest r;
  r.directory = directory;
  // Both callers in this file check for words before calling, so they never get the empty request.
  if (words.empty()) return r;
  r.program = platform::MapPath(words[0]);
  r.arguments.assign(words.begin() + 1, words.end());
  r.arguments.push_back(target);
  return r;
}

}  // namespace

platform::LaunchRequest ChooseLaunch(std::string_view whole, const std::string& directory) {
  const std::string target(whole.substr(0, 255));
  platform::LaunchRequest r;
  r.directory = directory;
  if (StartsWith(target, "http://") || StartsWith(target, "https://") || StartsWith(target, "www.")) {
    std::string program = ReadSuiteSetting("FALARE", "PROG.HTM");
    if (!SplitCommandLine(program).empty()) return Configured(program, target, directory);
    r.program = platform::DesktopOpener();
    r.arguments = {target};
    return r;
  }
  std::size_t dot = target.find('.');
  // The extension is up to three characters after the first dot, upper-cased, so "report.txt.bak"
  // gives "TXT". Without a dot, the first three characters of the whole target are used.
  std::string extension = UpperCaseLatin1(dot == std::string::npos ? target.substr(0, 3) : target.substr(dot + 1, 3));
  if (extension == "EXE" || extension == "COM") {
    r.program = LocalPath(target, directory);
    return r;
  }
  std::string program = ReadSuiteSetting("FALARE", "PROG." + extension);
  std::string local = LocalPath(target, directory);
  // A configured opener gets the mapped target as written, not the path joined to the directory.
  if (!SplitCommandLine(program).empty()) return Configured(program, platform::MapPath(target), directory);
  // Run as a program only without an extension (a document may well have the execute bit).
  if (dot == std::string::npos && platform::IsProgramFile(local)) {
    r.program = local;
    return r;
  }
  r.program = platform::DesktopOpener();
  r.arguments = {platform::MapPath(target)};
  return r;
}

void OpenDocument(std::string_view target) {
  std::error_code ec;
  std::string directory = Utf8ToCp1252(std::filesystem::current_path(ec).string());
  platform::LaunchRequest request = ChooseLaunch(target, directory);
  while (SpeechActive()) WaitMessage();
  platform::StartProgram(request);
  while (SpeechActive()) WaitMessage();
}

}  // namespace falare
