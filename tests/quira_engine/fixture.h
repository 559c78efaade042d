// Small helpers of the engine tests: a private temporary directory with files written in it,
// and a fixture for tests on the real synthesizer.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/message_box.h"
#include "speech/quira/diphone_probe.h"
#include "speech/quira/quira.h"
#include "speech/quira/synthesis.h"
#include "tests/support/temp_dir.h"

namespace falare::test {

// A TempDir that also writes files in itself.
class DataDir : public TempDir {
 public:
  DataDir() : TempDir("quira_engine") {}
  // Writes the bytes as given (Windows-1252 when built with _w literals).
  std::string Write(const std::string& name, std::string_view content) const {
    std::string file = path() + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file, std::ios::binary) << content;
    return file;
  }
};

inline std::string SourceData(const std::string& name) {
  return std::string(FALARE_SOURCE_DIR) + "/data/quira/" + name;
}

inline bool MbrolaVoiceInstalled() {
  return access("/usr/share/mbrola/br4/br4", R_OK) == 0 && access("/usr/bin/mbrola", X_OK) == 0;
}

// The engine on MBROLA with the Debian br4 voice: its diphone list probed once per suite into a
// private directory, message boxes collected in `messages`, the engine closed after each test.
// A derived SetUp calls this one first and returns when it skipped or failed.
class ProbedVoiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!MbrolaVoiceInstalled()) return;
    data = new DataDir;
    std::string error;
    probed = ProbeDiphonesToFile("/usr/share/mbrola/br4/br4", data->path() + "/portug.dfn", error);
    EXPECT_TRUE(probed) << error;
  }
  static void TearDownTestSuite() {
    delete data;
    data = nullptr;
  }
  void SetUp() override {
    if (!MbrolaVoiceInstalled()) GTEST_SKIP() << "no mbrola with the br4 voice";
    ASSERT_NE(data, nullptr) << "the suite's temporary directory could not be made";
    ASSERT_TRUE(probed) << "the diphone list could not be probed";
    platform::SetMessageBoxHandler(
        [this](std::string_view text, std::string_view) { messages.emplace_back(text); });
    QuiraSetOutputFile("");
    QuiraSetFactors(1.0, 1.0);
  }
  void TearDown() override {
    QuiraClose();
    QuiraSetOutputFile("");
    platform::SetMessageBoxHandler({});
  }
  bool Stopped() const { return IsSkipped() || HasFatalFailure(); }

  static inline DataDir* data = nullptr;
  static inline bool probed = false;
  std::vector<std::string> messages;
};

}  // namespace falare::test
