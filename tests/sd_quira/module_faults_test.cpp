// SPDX-License-Identifier: GPL-3.0-or-later
// sd_quira meeting faults, driven through its standard input with its log (standard error)
// read: bad audio settings followed by good ones, configuration that points nowhere, and an
// MBROLA child stopped or killed between messages. Sound goes to SDL's dummy driver.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/sd_quira/module_process.h"
#include "tools/sd_quira/quira_synth.h"

namespace {

namespace fs = std::filesystem;

using falare::sdquira::test::Module;

bool VoiceInstalled() { return !falare::sdquira::InstalledBrazilianVoices().empty(); }

const std::string& kConfig = falare::sdquira::test::kModuleConfig;
const std::vector<std::string> kLoaded = {"299 OK LOADED SUCCESSFULLY", "399 ERR CANT INIT MODULE"};
const std::vector<std::string> kAudioDone = {"203 OK AUDIO INITIALIZED", "300 ERR CANT INIT AUDIO"};
const std::vector<std::string> kSpoken = {"702 END", "703 STOP", "401 ERR NOT READY", "401 ERR ALREADY SPEAKING"};

// A configuration file of the test's own, removed at its end.
class ConfigFile {
 public:
  explicit ConfigFile(const std::string& text)
      : path_(fs::temp_directory_path() / ("sd_quira_test_" + std::to_string(getpid()) + "_" +
                                           std::to_string(counter_++) + ".conf")) {
    std::ofstream(path_) << text;
  }
  ~ConfigFile() { fs::remove(path_); }
  std::string Path() const { return path_.string(); }

 private:
  static inline int counter_ = 0;
  fs::path path_;
};

std::string Last(const std::vector<std::string>& lines) { return lines.empty() ? "(nothing)" : lines.back(); }

TEST(SdQuiraFaults, GoodAudioSettingsWorkAfterBadOnes) {
  if (!VoiceInstalled()) GTEST_SKIP() << "no Brazilian MBROLA voice installed";
  struct Case {
    const char* name;
    std::vector<std::string> bad;  // the lines of an AUDIO block that cannot work
  };
  const Case cases[] = {
      {"an ALSA device that does not exist", {"audio_output_method=alsa", "audio_alsa_device=naoexiste"}},
      {"a sound server path that does not answer",
       {"audio_output_method=pulse", "audio_pulse_server=unix:/nonexistent/pulse/native"}},
      {"a sound server device that does not exist",
       {"audio_output_method=pulse", "audio_pulse_server=unix:/nonexistent/native", "audio_pulse_device=nada"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Module m(kConfig, true);
    m.SendLines({"INIT"});
    ASSERT_EQ(Last(m.ReadUntil(kLoaded)), "299 OK LOADED SUCCESSFULLY");
    // Good settings first: the bad ones after them close what they had opened.
    m.SendLines({"AUDIO", "."});
    ASSERT_EQ(Last(m.ReadUntil(kAudioDone)), "203 OK AUDIO INITIALIZED");
    m.SendLines({"SPEAK", "Oi.", "."});
    ASSERT_EQ(Last(m.ReadUntil(kSpoken)), "702 END");
    std::vector<std::string> block = {"AUDIO"};
    block.insert(block.end(), c.bad.begin(), c.bad.end());
    block.push_back(".");
    // Twice: a second failure must not leave more behind than the first.
    for (int i = 0; i < 2; ++i) {
      m.SendLines(block);
      EXPECT_EQ(Last(m.ReadUntil(kAudioDone)), "300 ERR CANT INIT AUDIO");
      m.SendLines({"SPEAK", "Oi.", "."});
      EXPECT_EQ(Last(m.ReadUntil(kSpoken)), "401 ERR NOT READY");
    }
    // The module's own settings (the dummy driver it was started with) work again.
    m.SendLines({"AUDIO", "."});
    EXPECT_EQ(Last(m.ReadUntil(kAudioDone)), "203 OK AUDIO INITIALIZED");
    m.SendLines({"SPEAK", "Oi.", "."});
    EXPECT_EQ(m.ReadUntil(kSpoken), (std::vector<std::string>{"202 OK RECEIVING MESSAGE", "200 OK SPEAKING",
                                                               "701 BEGIN", "702 END"}));
  }
}

// How many times `needle` occurs in `text`.
int Count(const std::string& text, const std::string& needle) {
  int n = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

TEST(SdQuiraFaults, ConfigurationThatPointsNowhereIsLoggedOnce) {
  if (!VoiceInstalled()) GTEST_SKIP() << "no Brazilian MBROLA voice installed";
  const fs::path empty = fs::temp_directory_path() / ("sd_quira_empty_" + std::to_string(getpid()));
  fs::create_directories(empty);
  struct Case {
    const char* name;
    std::string config;
    std::string logLine;  // the line the log must hold once
  };
  const Case cases[] = {
      {"a data root that does not exist", "QuiraDataRoot \"/nonexistent/falare\"\n",
       "sd_quira: a pasta de dados /nonexistent/falare (QuiraDataRoot) não existe; valem os dados de "},
      {"an empty data root", "QuiraDataRoot \"" + empty.string() + "\"\n",
       "sd_quira: a pasta de dados " + empty.string() + " (QuiraDataRoot) está vazia; valem os dados de "},
      {"a voice that is not installed", "DefaultVoice \"br9\"\n",
       "sd_quira: a voz br9 do MBROLA não está instalada; fala a voz "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConfigFile config(c.config);
    Module m(config.Path(), true);
    m.SendLines({"INIT", "AUDIO", "."});
    ASSERT_EQ(Last(m.ReadUntil(kLoaded)), "299 OK LOADED SUCCESSFULLY");
    ASSERT_EQ(Last(m.ReadUntil(kAudioDone)), "203 OK AUDIO INITIALIZED");
    // Two messages: the module speaks, and says it in the log only once.
    for (int i = 0; i < 2; ++i) {
      m.SendLines({"SPEAK", "Oi.", "."});
      EXPECT_EQ(Last(m.ReadUntil(kSpoken)), "702 END");
    }
    EXPECT_EQ(Count(m.Log(), c.logLine), 1) << m.Log();
  }
  fs::remove_all(empty);
}

// The process id of the module's MBROLA child (0 when none).
pid_t MbrolaChild(pid_t module) {
  std::ifstream children("/proc/" + std::to_string(module) + "/task/" + std::to_string(module) + "/children");
  pid_t pid = 0;
  std::string comm;
  while (children >> pid) {
    std::ifstream("/proc/" + std::to_string(pid) + "/comm") >> comm;
    if (comm == "mbrola") return pid;
  }
  return 0;
}

TEST(SdQuiraFaults, AnMbrolaChildThatStoppedBetweenMessagesIsLoggedAndReplaced) {
  if (!VoiceInstalled()) GTEST_SKIP() << "no Brazilian MBROLA voice installed";
  if (access("/usr/bin/mbrola", X_OK) != 0) GTEST_SKIP() << "the mbrola program is not installed";
  struct Case {
    const char* name;
    int signal;
  };
  const Case cases[] = {{"stopped", SIGSTOP}, {"killed", SIGKILL}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Module m(kConfig, true);
    m.SendLines({"INIT", "AUDIO", ".", "SPEAK", "Oi.", "."});
    ASSERT_EQ(Last(m.ReadUntil(kLoaded)), "299 OK LOADED SUCCESSFULLY");
    ASSERT_EQ(Last(m.ReadUntil(kSpoken)), "702 END");
    const pid_t child = MbrolaChild(m.Pid());
    if (child == 0) GTEST_SKIP() << "MBROLA runs as a library here";
    kill(child, c.signal);
    // The next message is still spoken, by a new child, and the log says why it waited.
    m.SendLines({"SPEAK", "Bom dia.", "."});
    EXPECT_EQ(m.ReadUntil(kSpoken), (std::vector<std::string>{"202 OK RECEIVING MESSAGE", "200 OK SPEAKING",
                                                               "701 BEGIN", "702 END"}));
    EXPECT_NE(MbrolaChild(m.Pid()), child);
    EXPECT_EQ(Count(m.Log(), "sd_quira: o sintetizador MBROLA falhou: "), 1) << m.Log();
    if (c.signal == SIGSTOP) {
      kill(child, SIGCONT);
      waitpid(child, nullptr, WNOHANG);
    }
  }
}

}  // namespace
