// The tests' temporary directory: a new one each time, and one that cannot be made fails the
// test instead of standing in for some other directory (which would then be removed).
#include "tests/quira_engine/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace falare::test {
namespace {

namespace fs = std::filesystem;

// Points TMPDIR somewhere else for the life of the object.
class TmpdirOverride {
 public:
  explicit TmpdirOverride(const std::string& dir) {
    if (const char* v = std::getenv("TMPDIR")) saved_ = v;
    ::setenv("TMPDIR", dir.c_str(), 1);
  }
  ~TmpdirOverride() {
    if (saved_) ::setenv("TMPDIR", saved_->c_str(), 1);
    else ::unsetenv("TMPDIR");
  }

 private:
  std::optional<std::string> saved_;
};

TEST(TempDirTest, MakesAFreshDirectoryAndRemovesOnlyIt) {
  TempDir outer("falare-tempdir");
  const std::string keep = (outer / "keep.txt").string();
  std::ofstream(keep) << "x";
  std::string inner;
  {
    TmpdirOverride tmp(outer.path());
    TempDir a("t"), b("t");
    inner = a.path();
    EXPECT_NE(a.path(), b.path());
    EXPECT_EQ(fs::path(a.path()).parent_path(), fs::path(outer.path()));
    EXPECT_TRUE(fs::is_directory(a.path()));
    std::ofstream(a / "file") << "y";
  }
  EXPECT_FALSE(fs::exists(inner));
  EXPECT_TRUE(fs::exists(keep));  // the parent and its other files stay
}

TEST(TempDirTest, FailureThrowsAndRemovesNothing) {
  TempDir outer("falare-tempdir");
  const std::string keep = (outer / "keep.txt").string();
  std::ofstream(keep) << "x";
  // /proc takes no new directories, not even from root.
  TmpdirOverride tmp("/proc");
  EXPECT_THROW(TempDir("t"), std::runtime_error);
  EXPECT_TRUE(fs::exists(keep));
}

}  // namespace
}  // namespace falare::test
