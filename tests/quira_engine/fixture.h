// Small helpers of the engine tests: a private temporary directory with files written in it.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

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

}  // namespace falare::test
