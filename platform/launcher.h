// Starting other programs: a program with an argument vector, never through a shell, so every
// character of an argument reaches the program as it stands. Used to open documents and web
// addresses with the configured program or the desktop's own choice.
#pragma once
#include <string>
#include <vector>

namespace falare::platform {

// What to start. Texts are Windows-1252 (converted at the edge). A program without a "/" is
// looked up in PATH; `directory` empty means the current directory.
struct LaunchRequest {
  std::string program;
  std::vector<std::string> arguments;  // argv[1..]
  std::string directory;
  bool operator==(const LaunchRequest&) const = default;
};

// The program that opens a document or address the way the desktop chooses ("xdg-open").
std::string DesktopOpener();

// Starts the program with standard input and output on /dev/null and does not wait for it; its
// end is collected as soon as it comes, so no ended program lingers as a zombie.
// Returns the process id, or -1 when it could not be started (no such program, not executable).
long StartProgram(const LaunchRequest& request);

// Whether the path (Windows-1252) names a program this user may run: an executable file that
// is a compiled program or a script starting with "#!" (not a document with the execute bit).
bool IsProgramFile(const std::string& path);

// Collects programs started here that have ended (where their ends are not collected as they
// come).
void ReapStartedPrograms();
// Waits until every program started here has ended (tests).
void WaitForStartedPrograms();

}  // namespace falare::platform
