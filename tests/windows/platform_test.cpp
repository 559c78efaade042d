// The Windows platform layer's own services: profile files, the Windows directory and the data
// root, the registry, and starting programs through the shell.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/launcher.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/resample.h"
#include "platform/text.h"
#include "platform/windows/command_line.h"

namespace fs = std::filesystem;
using namespace falare;
using namespace falare::platform;

namespace {

// The first call measures the converted length including the NUL, hence n - 1; a failed conversion
// (n of 0) yields an empty string.
std::string Narrow(const wchar_t* text, UINT codePage) {
  int n = WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(codePage, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

// Started as "<this program> --echo-arguments FILE ARGS...", the program writes ARGS (Windows-1252,
// one per line) into FILE and ends before any test runs: the launcher tests start it that way.
const bool kEchoChild = [] {
  // This initializer runs before main, so a process started in echo mode ends before gtest starts.
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc < 3 || std::wstring(argv[1]) != L"--echo-arguments") return false;
  // The file name uses the ANSI code page so the OS can open it; arguments use Windows-1252 so
  // they match the test's literals byte for byte.
  std::ofstream out(Narrow(argv[2], CP_ACP), std::ios::binary);
  for (int i = 3; i < argc; ++i) out << Narrow(argv[i], 1252) << '\n';
  // ExitProcess does not run destructors, so the stream is closed here to flush the file first.
  out.close();
  ExitProcess(0);
}();

// A scratch directory named by process ID and a counter; it is removed on destruction, ignoring
// errors.
class TempDir {
 public:
  TempDir() {
    path_ = fs::temp_directory_path() / ("falare-win-" + std::to_string(GetCurrentProcessId()) + "-" +
                                         std::to_string(counter_++));
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  std::string Path() const { return path_.string(); }

 private:
  // Lets several TempDirs in one process get distinct names.
  static inline int counter_ = 0;
  fs::path path_;
};

// Binary mode keeps the "\r\n" endings exactly as written.
void Write(const std::string& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

}  // namespace

TEST(WindowsProfile, ReadsValuesLikeTheSystem) {
  TempDir dir;
  const std::string ini = dir.File("teste.ini");
  Write(ini,
        "[Video]\r\n"
        "  Cor = 7 \r\n"
        "NOME=\"com aspas\"\r\n"
        "Texto=N\xE3o\r\n"      // Windows-1252
        "Utf=A\xC3\xA7\xC3\xA3o\r\n"  // UTF-8, as some editors save
        "Vazio=\r\n"
        "cor=9\r\n"
        "[OUTRA]\r\n"
        "COR=3\r\n");
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"VIDEO", "COR", "7"},          // case of section and key ignored; blanks removed; first wins
      {"video", "nome", "com aspas"},  // quotes removed
      {"VIDEO", "TEXTO", "N\xE3o"},
      {"VIDEO", "UTF", "A\xE7\xE3o"},
      {"VIDEO", "VAZIO", ""},
      {"OUTRA", "COR", "3"},
      {"VIDEO", "FALTA", "padr\xE3o"},
      {"NENHUMA", "COR", "padr\xE3o"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReadProfileString(ini, c.section, c.key, "padr\xE3o"), c.expected) << c.section << "/" << c.key;
  // A size of 0 returns an empty value rather than the default.
  EXPECT_EQ(ReadProfileString(ini, "OUTRA", "COR", "x", 0), "");
  // A missing file gives the default.
  EXPECT_EQ(ReadProfileString(dir.File("nao-existe.ini"), "VIDEO", "COR", "d"), "d");
}

TEST(WindowsProfile, LongValueAndChangedFile) {
  TempDir dir;
  const std::string ini = dir.File("longo.ini");
  const std::string longValue(3000, 'x');
  Write(ini, "[A]\r\nK=" + longValue + "\r\n");
  EXPECT_EQ(ReadProfileString(ini, "A", "K", "", 5000), longValue);
  // With a size of 10 exactly 10 characters come back, so the size does not reserve room for a
  // NUL.
  EXPECT_EQ(ReadProfileString(ini, "A", "K", "", 10), std::string(10, 'x'));
  // Reading after a rewrite returns the new value, not a remembered one.
  Write(ini, "[A]\r\nK=novo\r\n");
  EXPECT_EQ(ReadProfileString(ini, "A", "K"), "novo");
}

TEST(WindowsPaths, WindowsDirectoryAndDataRoot) {
  char dir[MAX_PATH] = {};
  UINT n = GetWindowsDirectoryA(dir, MAX_PATH);
  ASSERT_GT(n, 0u);
  // GetWindowsDirectoryA returns the length without the NUL, so the string is cut to n.
  EXPECT_EQ(WindowsDirectory(), std::string(dir, n));
  EXPECT_TRUE(HasDriveLetters());
  // bin\test.exe -> share\falare beside bin
  const fs::path exe = fs::u8path(ProgramPath());
  EXPECT_EQ(exe.extension(), ".exe");
  // The data root is two levels above the program file, in share/falare.
  EXPECT_EQ(fs::path(DataRoot()), exe.parent_path().parent_path() / "share" / "falare");
  EXPECT_EQ(DefaultIniPath(), DataRoot() + "/FALARE.INI");
}

TEST(WindowsPaths, SuitePathsKeepOtherDrives) {
  // Suite paths under falwin map to the data root whatever their drive letter or case; other paths
  // keep their drive and only get forward slashes.
  EXPECT_EQ(MapPath("c:\\falwin\\som\\letras"), DataRoot() + "/som/letras");
  EXPECT_EQ(MapPath("D:\\Falwin"), DataRoot());
  EXPECT_EQ(MapPath("d:\\docs\\carta.txt"), "d:/docs/carta.txt");
  EXPECT_EQ(MapPath("relativo\\a.wav"), "relativo/a.wav");
}

TEST(WindowsData, MadeOnLinux) {
  std::vector<float> out{1.0f};
  std::string error;
  EXPECT_FALSE(CanResample());
  EXPECT_FALSE(ResampleMono({0.0f, 0.5f}, 16000, 11025, out, error));
  // A failing call clears the output (it held 1.0) and fills the error.
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(error.empty());
}

class WindowsRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    // A per-process key under HKEY_CURRENT_USER keeps concurrent runs apart.
    key_ = "Software\\FalareTeste" + std::to_string(GetCurrentProcessId());
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, (key_ + "\\vozes").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &handle_, nullptr),
              ERROR_SUCCESS);
    // The default value is stored with its NUL (6 characters plus 1), while br4 (17 characters,
    // size 17) and sem-zero (size 3) are stored without one; the reader must handle both.
    Set("", REG_SZ, "padrao\0", 7);
    Set("br4", REG_SZ, "C:\\mbrola\\br4\\br4\0", 17);
    Set("sem-zero", REG_SZ, "abc", 3);
    const DWORD number = 42;
    Set("conta", REG_DWORD, &number, sizeof number);
  }
  void TearDown() override {
    RegCloseKey(handle_);
    // RegDeleteKeyA cannot remove a key that still has subkeys, so the subkey goes first.
    RegDeleteKeyA(HKEY_CURRENT_USER, (key_ + "\\vozes").c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, key_.c_str());
  }
  void Set(const char* name, DWORD type, const void* data, DWORD size) {
    ASSERT_EQ(RegSetValueExA(handle_, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
  }
  std::string key_;
  HKEY handle_ = nullptr;
};

TEST_F(WindowsRegistry, ReadsStringsAndNumbers) {
  const std::string base = key_ + "\\vozes\\";
  struct Case {
    std::string path;
    bool found;
    std::string text;
  } cases[] = {
      {base + "br4", true, "C:\\mbrola\\br4\\br4"},
      {base, true, "padrao"},  // a path ending in "\" reads the key's default value
      {base + "sem-zero", true, "abc"},
      {base + "conta", false, "antes"},  // another type
      {base + "falta", false, "antes"},
      {key_ + "\\nenhuma\\br4", false, "antes"},
      {"semBarra", false, "antes"},
  };
  for (const auto& c : cases) {
    // A failed read must leave this text untouched.
    std::string text = "antes";
    EXPECT_EQ(ReadRegistryString(RegistryRoot::CurrentUser, c.path, text), c.found) << c.path;
    EXPECT_EQ(text, c.text) << c.path;
  }
  std::vector<std::uint8_t> data;
  ASSERT_TRUE(ReadRegistryValue(RegistryRoot::CurrentUser, base + "conta", kRegDword, data));
  ASSERT_EQ(data.size(), 4u);
  // The DWORD 42 comes back as raw little-endian bytes, so its low byte comes first.
  EXPECT_EQ(data[0], 42);
  std::string text;
  // The key exists only under the current user, so the local machine root finds nothing.
  EXPECT_FALSE(ReadRegistryString(RegistryRoot::LocalMachine, base + "br4", text));
}

// Run by the Wine test script after `reg add` wrote the value it names (64-bit view).
TEST(WindowsRegistryFromRegAdd, ValueWrittenByRegTool) {
  const char* path = std::getenv("FALARE_REG_PATH");
  const char* expected = std::getenv("FALARE_REG_EXPECT");
  // Without both variables the test is skipped.
  if (!path || !expected) GTEST_SKIP() << "run by tests/windows/run_wine_tests.sh";
  std::string text;
  ASSERT_TRUE(ReadRegistryString(RegistryRoot::LocalMachine, path, text)) << path;
  EXPECT_EQ(text, expected);
}

TEST(WindowsLauncher, QuotedArgumentsComeBackUnchanged) {
  const std::vector<std::string> table[] = {
      {"simples", "com espa\xE7o", ""},
      {"aspas \"dentro\"", "barra\\", "barra \\", "\\\\servidor\\pasta\\"},
      {"a\\\"b", "\t", "x.txt; del *.*", "&|<>^%"},
  };
  for (const auto& args : table) {
    std::string line = "prog.exe " + JoinCommandLine(args);
    // Each Windows-1252 byte becomes one UTF-16 unit, so the line's length plus one NUL suffices.
    std::wstring wide(line.size() + 1, L'\0');
    MultiByteToWideChar(1252, 0, line.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(wide.c_str(), &argc);
    ASSERT_NE(argv, nullptr);
    std::vector<std::string> back;
    // argv[0] is the "prog.exe" prefix and is skipped.
    for (int i = 1; i < argc; ++i) back.push_back(Narrow(argv[i], 1252));
    // CommandLineToArgvW's array is freed with LocalFree.
    LocalFree(argv);
    EXPECT_EQ(back, args) << line;
  }
}

TEST(WindowsLauncher, StartsAProgramWithItsArgumentsAndRefusesNothing) {
  TempDir dir;
  const std::string out = dir.File("argumentos.txt");
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  const std::vector<std::string> args = {"um", "dois tr\xEAs", "x.txt & echo perigo", "fim\\"};
  std::vector<std::string> all = {"--echo-arguments", out};
  all.insert(all.end(), args.begin(), args.end());
  // The program starts itself in echo mode, inside the scratch directory, with arguments holding a
  // space, a shell operator and a trailing backslash.
  long pid = StartProgram({self, all, dir.Path()});
  ASSERT_GT(pid, 0);
  // Waiting lets the child finish writing the file before it is read.
  WaitForStartedPrograms();
  std::ifstream in(out, std::ios::binary);
  std::vector<std::string> got;
  // The child writes bare '\n' in binary mode, so the lines carry no '\r'.
  for (std::string line; std::getline(in, line);) got.push_back(line);
  EXPECT_EQ(got, args);

  // An empty program or a missing file gives -1 instead of a process ID.
  EXPECT_EQ(StartProgram({"", {}, ""}), -1);
  EXPECT_EQ(StartProgram({dir.File("nao-existe.exe"), {}, ""}), -1);
  EXPECT_EQ(DesktopOpener(), "");
  EXPECT_TRUE(IsProgramFile(self));
  EXPECT_FALSE(IsProgramFile(out));
  // A directory is not a program file.
  EXPECT_FALSE(IsProgramFile(dir.Path()));
}
