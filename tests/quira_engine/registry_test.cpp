/*
 * Tests the registry lookups. SetUp points FALARE_REGISTRY at a test file written in the
 * registry's export style and FALARE_MBROLA_DIRS at a voices directory. ReadRegistryString
 * therefore searches the file's keys first and then falls back to voice files found on disk.
 * QuiraFindDatabase is checked on top of the same lookups.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "fixture.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "speech/quira/quira.h"

namespace falare::platform {
namespace {

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("FALARE_REGISTRY", (dir.path() + "/registro.ini").c_str(), 1);
    setenv("FALARE_MBROLA_DIRS", (dir.path() + "/voices").c_str(), 1);
    dir.Write("registro.ini",
              "; test registry\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TCTS\\Mbrola\\databases\\br3]\n"
              "@=\"/opt/vozes/br3/br3\"\n"
              "\"Nome\"=\"Voz \\\"três\\\"\"\n"
              "Conta=dword:0000002a\n"
              "[HKLM\\Software\\Outra]\n"
              "@=\n");
    // A voice file under the voices directory, so br9 is found even though the registry file does
    // not name it.
    dir.Write("voices/br9/br9", "x");
  }
  void TearDown() override {
    unsetenv("FALARE_REGISTRY");
    unsetenv("FALARE_MBROLA_DIRS");
  }
  test::DataDir dir;
};

TEST_F(RegistryTest, ReadsStringsFromTheFileThenFromInstalledVoices) {
  const std::string base = "SOFTWARE\\TCTS\\Mbrola\\databases\\";
  struct Case {
    RegistryRoot root;
    std::string path;
    bool found;
    std::string text;
  } cases[] = {
      {RegistryRoot::LocalMachine, base + "br3\\", true, "/opt/vozes/br3/br3"},
      {RegistryRoot::LocalMachine, "software\\tcts\\MBROLA\\databases\\BR3\\", true,
       "/opt/vozes/br3/br3"},
      {RegistryRoot::LocalMachine, base + "br3\\nome", true, Utf8ToCp1252("Voz \"três\"")},
      {RegistryRoot::LocalMachine, base + "br3\\Conta", false, "antes"},  // a number, not a text
      {RegistryRoot::LocalMachine, base + "br3\\Falta", false, "antes"},
      {RegistryRoot::CurrentUser, base + "br3\\", false, "antes"},
      {RegistryRoot::LocalMachine, "SOFTWARE\\Outra\\", true, ""},
      {RegistryRoot::LocalMachine, base + "br9\\", true, dir.path() + "/voices/br9/br9"},
      {RegistryRoot::LocalMachine, base + "br7\\", false, "antes"},
      {RegistryRoot::LocalMachine, base + "..\\", false, "antes"},
      {RegistryRoot::LocalMachine, "SemBarra", false, "antes"},
  };
  // A path ending in a backslash reads the key's default "@" value. Key names match without regard
  // to case, and HKLM counts as HKEY_LOCAL_MACHINE. On a miss, a dword value, another root, an
  // unknown voice or a ".." part, the call returns false and leaves text at "antes". "@=" is found
  // as an empty text.
  for (const Case& c : cases) {
    std::string text = "antes";
    EXPECT_EQ(ReadRegistryString(c.root, c.path, text), c.found) << c.path;
    EXPECT_EQ(text, c.text) << c.path;
  }
  std::vector<std::uint8_t> data;
  // dword:0000002a comes back as its four bytes, lowest first: 42, 0, 0, 0.
  ASSERT_TRUE(ReadRegistryValue(RegistryRoot::LocalMachine, base + "br3\\Conta", kRegDword, data));
  EXPECT_EQ(data, (std::vector<std::uint8_t>{42, 0, 0, 0}));
}

TEST_F(RegistryTest, LastCharPosition) {
  // Positions count from 1, so the last backslash of "a\b\c" is the fourth character; 0 means the
  // character is absent or the text is empty.
  EXPECT_EQ(LastCharPosition('\\', "a\\b\\c"), 4u);
  EXPECT_EQ(LastCharPosition('\\', "abc"), 0u);
  EXPECT_EQ(LastCharPosition('x', ""), 0u);
}

TEST_F(RegistryTest, EngineFindsItsDatabase) {
  // A name is looked up as a database key in the registry file, then among the installed voices; a
  // path is returned as it stands.
  EXPECT_EQ(QuiraFindDatabase("br3"), "/opt/vozes/br3/br3");
  EXPECT_EQ(QuiraFindDatabase("br9"), dir.path() + "/voices/br9/br9");
  // Not listed anywhere: the suite's fixed place.
  EXPECT_EQ(QuiraFindDatabase("br7"), DataRoot() + "/quiratts/br4");
  EXPECT_EQ(QuiraFindDatabase("/caminho/da/voz"), "/caminho/da/voz");
}

}  // namespace
}  // namespace falare::platform
