// Small helpers of the engine tests: a private temporary directory and files written in it.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace falare::test {

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "quira_engine_XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    path_ = mkdtemp(buf.data()) ? buf.data() : "/tmp";
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  // Writes the bytes as given (Windows-1252 when built with _w literals).
  std::string Write(const std::string& name, std::string_view content) const {
    std::string file = path_ + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file, std::ios::binary) << content;
    return file;
  }

 private:
  std::string path_;
};

inline std::string SourceData(const std::string& name) {
  return std::string(FALARE_SOURCE_DIR) + "/data/quira/" + name;
}

inline bool MbrolaVoiceInstalled() {
  return access("/usr/share/mbrola/br4/br4", R_OK) == 0 && access("/usr/bin/mbrola", X_OK) == 0;
}

}  // namespace falare::test
