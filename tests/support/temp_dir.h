// A private temporary directory for a test: made with mkdtemp, so its name is new and nobody
// else's; removed with everything in it when the object goes. When it cannot be made the
// constructor throws (GoogleTest then fails the test) and nothing is ever removed.
//
// A process that ends with exit() while a TempDir lives (a death test's child does) removes it
// then. Only the process that made a directory removes it: a forked child leaves its parent's
// directories alone.
#pragma once
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace falare::test {

namespace temp_dir_detail {

// The living directories and the process that made each.
struct Live {
  std::mutex mutex;
  std::map<std::string, pid_t> dirs;
};

inline void RemoveLeftAtExit();

inline Live& LiveDirs() {
  // Never destroyed: the exit handler may run after the static objects are gone.
  static Live* live = [] {
    auto* l = new Live;
    std::atexit(RemoveLeftAtExit);
    return l;
  }();
  return *live;
}

inline void RemoveLeftAtExit() {
  Live& live = LiveDirs();
  // Another thread may hold the lock (or did when this process was forked): leave them then.
  std::unique_lock lock(live.mutex, std::try_to_lock);
  if (!lock.owns_lock()) return;
  for (const auto& [dir, maker] : live.dirs) {
    if (maker != ::getpid()) continue;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  live.dirs.clear();
}

}  // namespace temp_dir_detail

class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "falare-test") {
    std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(tmpl.data()) == nullptr)
      throw std::runtime_error("cannot make a temporary directory " + tmpl + ": " + std::strerror(errno));
    path_ = tmpl;
    auto& live = temp_dir_detail::LiveDirs();
    std::lock_guard lock(live.mutex);
    live.dirs[path_] = maker_;
  }
  ~TempDir() {
    {
      auto& live = temp_dir_detail::LiveDirs();
      std::lock_guard lock(live.mutex);
      live.dirs.erase(path_);
    }
    if (::getpid() != maker_) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return std::filesystem::path(path_) / name; }

 private:
  std::string path_;
  pid_t maker_ = ::getpid();
};

}  // namespace falare::test
