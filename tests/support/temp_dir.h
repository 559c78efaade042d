// A private temporary directory for a test: made under a new random name (creating it fails on
// a name that exists, so it is nobody else's), readable by its owner only; removed with
// everything in it when the object goes. When it cannot be made the
// constructor throws (GoogleTest then fails the test) and nothing is ever removed.
//
// A process that ends with exit() while a TempDir lives (a death test's child does) removes it
// then. Only the process that made a directory removes it: a forked child leaves its parent's
// directories alone.
#pragma once
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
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
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    if (ec) throw std::runtime_error("no temporary directory: " + ec.message());
    std::mt19937_64 random(std::random_device{}() ^
                           static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                           static_cast<std::uint64_t>(::getpid()));
    for (int attempt = 0; path_.empty(); ++attempt) {
      char name[17];
      std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(random()));
      const fs::path dir = base / (std::string(prefix) + "-" + std::string(name, 8));
      if (fs::create_directory(dir, ec)) {
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
        path_ = dir.string();
      } else if (ec || attempt >= 100) {
        throw std::runtime_error("cannot make a temporary directory " + dir.string() + ": " +
                                 (ec ? ec.message() : std::string("every name tried exists")));
      }
    }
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
