/*
 * Tests how a target is turned into a program to start and how that program is started.
 * SplitCommandLine breaks a configured command into words. ChooseLaunch maps a target (a web
 * address, a document, a program path) to a LaunchRequest using the PROG.<extension> entries of
 * FALARE.INI, and otherwise hands it to xdg-open. StartProgram and OpenDocument start the request
 * without a shell and collect ended children. The fixture runs every test inside its temporary
 * directory, so relative targets and any files that started programs create are found there.
 */
#include "speech/frontend/launch.h"

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include <algorithm>
#include <chrono>
#include <thread>

#include "../menus/ui_fixture.h"
#include "platform/launcher.h"
#include "speech/frontend/touch_tones.h"

namespace falare::platform {
// Lets gtest print a LaunchRequest in failure messages; each argument is wrapped in angle
// brackets, so empty arguments and arguments with spaces stay visible.
void PrintTo(const LaunchRequest& r, std::ostream* os) {
  *os << "{" << r.program << " [";
  for (const auto& a : r.arguments) *os << "<" << a << ">";
  *os << "] in " << r.directory << "}";
}
}  // namespace falare::platform

namespace falare::testing {
namespace {

using platform::LaunchRequest;

class LaunchTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // The previous directory is saved so TearDown can return to it before the base fixture resets
    // the console and settings.
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    // Waits first, so that programs started by a test finish while the test's directory is still
    // current.
    platform::WaitForStartedPrograms();
    std::filesystem::current_path(previous_);
    UiTest::TearDown();
  }
  std::filesystem::path previous_;
};

// Double or single quotes group words with spaces, an empty pair of quotes gives an empty word,
// and shell characters such as ';', '$(' and backquotes stay literal text.
TEST_F(LaunchTest, SplitCommandLine) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"firefox", {"firefox"}},
      {"  firefox   --new-window ", {"firefox", "--new-window"}},
      {"\"/opt/my browser/run\" -x", {"/opt/my browser/run", "-x"}},
      {"prog 'a b' \"\" c", {"prog", "a b", "", "c"}},
      {"a;b $(c) `d`", {"a;b", "$(c)", "`d`"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.words) << c.line;
}

TEST_F(LaunchTest, ChoiceOfTheProgram) {
  // .HTM maps to a program name with one option; .DOC maps to a quoted path with a space, which
  // must be split as one word.
  WriteIni("[FALARE]\nPROG.HTM=navegador --novo\nPROG.DOC=\"/opt/meu editor/ed\" -n\n");
  const std::string d = "/trab";
  struct Case {
    const char* target;
    LaunchRequest request;
  } cases[] = {
      {"http://a.b/c", {"navegador", {"--novo", "http://a.b/c"}, d}},
      {"https://a.b", {"navegador", {"--novo", "https://a.b"}, d}},
      {"www.jogo.exe", {"navegador", {"--novo", "www.jogo.exe"}, d}},  // the prefix test comes first
      {"relatorio.doc", {"/opt/meu editor/ed", {"-n", "relatorio.doc"}, d}},
      {"RELAT.Doc", {"/opt/meu editor/ed", {"-n", "RELAT.Doc"}, d}},
      {"notas.txt", {"xdg-open", {"notas.txt"}, d}},  // no PROG.TXT: the desktop decides
      {"jogo.exe", {"/trab/jogo.exe", {}, d}},
      {"c:\\x\\jogo.exe", {"/x/jogo.exe", {}, d}},
      {"\\x\\jogo.exe", {"/x/jogo.exe", {}, d}},
      {"/x/prog.com", {"/x/prog.com", {}, d}},
      {"x.txt; touch /tmp/y", {"xdg-open", {"x.txt; touch /tmp/y"}, d}},
  };
  // The extension is matched in either case ("RELAT.Doc" uses PROG.DOC), and the target is
  // appended after the configured options. A relative program such as "jogo.exe" is made absolute
  // against d ("/trab/jogo.exe"); a drive letter is dropped and backslashes become slashes.
  for (const auto& c : cases) EXPECT_EQ(ChooseLaunch(c.target, d), c.request) << c.target;

  WriteIni("");
  EXPECT_EQ(ChooseLaunch("www.a.b", d), (LaunchRequest{"xdg-open", {"www.a.b"}, d}));
  // Only 255 characters of the target are used.
  std::string longTarget = "www." + std::string(300, 'a');
  EXPECT_EQ(ChooseLaunch(longTarget, d).arguments.back().size(), 255u);
}

// Only what is meant to run is run: a file without an extension that is a compiled program or
// starts with "#!". A document with the execute bit (as on a Windows share) is opened.
TEST_F(LaunchTest, OnlyProgramsAreRun) {
  std::filesystem::copy_file("/bin/true", dir_ / "binario");
  std::ofstream(dir_ / "tarefa") << "#!/bin/sh\n";
  std::ofstream(dir_ / "texto") << "ola\n";
  std::ofstream(dir_ / "carta.doc") << "#!/bin/sh\n";
  std::ofstream(dir_ / "plain") << "x";
  // binario and tarefa should run, texto is executable but plain text, carta.doc has "#!" but also
  // an extension, and plain is not executable at all.
  for (const char* f : {"binario", "tarefa", "texto", "carta.doc"}) ::chmod((dir_ / f).c_str(), 0755);
  const std::string d = dir_.string();
  struct Case {
    const char* target;
    LaunchRequest request;
  } cases[] = {
      {"binario", {d + "/binario", {}, d}},
      {"tarefa", {d + "/tarefa", {}, d}},
      {"texto", {"xdg-open", {"texto"}, d}},
      {"carta.doc", {"xdg-open", {"carta.doc"}, d}},
      {"plain", {"xdg-open", {"plain"}, d}},
  };
  for (const auto& c : cases) EXPECT_EQ(ChooseLaunch(c.target, d), c.request) << c.target;
}

// The desktop's opener (a stand-in on PATH) receives an executable document.
TEST_F(LaunchTest, AnExecutableDocumentGoesToTheOpener) {
  std::filesystem::create_directories(dir_ / "bin");
  const auto opener = dir_ / "bin" / "xdg-open";
  // The opener writes its first argument to "recebido", so the test can read what it was given.
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s' \"$1\" > \"" << (dir_ / "recebido").string() << "\"\n";
  ::chmod(opener.c_str(), 0755);
  // If carta.doc were run instead of opened, it would create "rodou".
  std::ofstream(dir_ / "carta.doc") << "#!/bin/sh\ntouch rodou\n";
  ::chmod((dir_ / "carta.doc").c_str(), 0755);
  const char* oldPath = std::getenv("PATH");
  const std::string saved = oldPath ? oldPath : "";
  ::setenv("PATH", ((dir_ / "bin").string() + ":" + saved).c_str(), 1);
  Start("");
  OpenDocument("carta.doc");
  platform::WaitForStartedPrograms();
  ::setenv("PATH", saved.c_str(), 1);
  std::ifstream in(dir_ / "recebido");
  std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, "carta.doc");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "rodou"));
}

// A program that has ended is collected at once, with nothing else started after it.
TEST_F(LaunchTest, EndedProgramsLeaveNoZombie) {
  // /bin/true exits at once; a positive pid means the start succeeded.
  long pid = platform::StartProgram({"/bin/true", {}, ""});
  ASSERT_GT(pid, 0);
  // Collected without any further call: the process goes, not waiting as a zombie for its
  // parent (a zombie still answers kill 0).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // kill with signal 0 succeeds while the process exists, even as an unreaped zombie. The loop
  // ends when it fails, or after 20 seconds.
  while (::kill(static_cast<pid_t>(pid), 0) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(::kill(static_cast<pid_t>(pid), 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

TEST_F(LaunchTest, TargetsNeverReachAShell) {
  // The configured program receives the target as one argument, exactly as written.
  WriteIni("[FALARE]\nPROG.TXT=/usr/bin/touch\nPROG.HTM=/usr/bin/touch\n");
  const std::string outside = "/tmp/falare-launch-" + std::to_string(::getpid());
  std::filesystem::remove(outside);
  // If a shell ran this target, a file named by `outside` would appear.
  const std::string target = "nota.txt; touch " + outside;
  OpenDocument(target);
  OpenDocument("a.txt; touch b $(touch c) `touch d` \"e\" 'f'");
  OpenDocument("www.x;touch g");
  platform::WaitForStartedPrograms();
  EXPECT_FALSE(std::filesystem::exists(outside));
  // touch could not create "nota.txt; touch /tmp/..." (no such directory), and nothing else ran.
  std::vector<std::string> made;
  // Collects what touch created in dir_, leaving out the fixture's own files (FALARE.INI,
  // speech.log, letras and keys.txt).
  for (const auto& e : std::filesystem::directory_iterator(dir_))
    if (e.path().filename() != "FALARE.INI" && e.path().filename() != "speech.log" && e.path().filename() != "letras" &&
        e.path().filename() != "keys.txt")
      made.push_back(e.path().filename().string());
  std::sort(made.begin(), made.end());
  EXPECT_EQ(made, (std::vector<std::string>{"a.txt; touch b $(touch c) `touch d` \"e\" 'f'", "www.x;touch g"}));
}

TEST_F(LaunchTest, MissingProgramsAreNotReported) {
  // An absolute path that is absent, a name not found on PATH and an empty program all return -1.
  EXPECT_EQ(platform::StartProgram({"/nonexistent/prog", {}, ""}), -1);
  EXPECT_EQ(platform::StartProgram({"no-such-program-here", {"x"}, ""}), -1);
  EXPECT_EQ(platform::StartProgram({"", {}, ""}), -1);
  WriteIni("[FALARE]\nPROG.TXT=/nonexistent/prog\n");
  Start("");
  Mark();
  OpenDocument("a.txt");
  // After Mark, nothing is logged (neither a beep nor text) when the configured program cannot
  // start.
  EXPECT_TRUE(Spoken().empty());
}

TEST_F(LaunchTest, ProgramsFoundInPathGetTheirArguments) {
  // The program name is looked up on PATH and run in dir_. The argument is Windows-1252, and the
  // check below expects the name as written in this source, so StartProgram must convert it.
  long pid = platform::StartProgram({"touch", {"com espa\xE7o"}, dir_.string()});  // Windows-1252
  EXPECT_GT(pid, 0);
  platform::WaitForStartedPrograms();
  EXPECT_TRUE(std::filesystem::exists(dir_ / "com espaço"));
}

TEST_F(LaunchTest, TouchTones) {
  // Only the last 10 characters are compared, because the name begins with the letters directory.
  // '*' maps to the fixture's "dtmf_X.wav", '#' to "dtmf_#.wav", and a letter to an empty name.
  EXPECT_EQ(DtmfFileName('*').substr(DtmfFileName('*').size() - 10), "dtmf_X.wav");
  EXPECT_EQ(DtmfFileName('#').substr(DtmfFileName('#').size() - 10), "dtmf_#.wav");
  EXPECT_EQ(DtmfFileName('a'), "");
  Start("");
  Mark();
  // Only '1', '2', '3' and '*' add a log entry; ',' and 'x' add none.
  PlayDtmf("12,3x*");
  EXPECT_EQ(Spoken(), (std::vector<std::string>{"file: dtmf_1.wav", "file: dtmf_2.wav", "file: dtmf_3.wav",
                                                "file: dtmf_X.wav"}));
}

}  // namespace
}  // namespace falare::testing
