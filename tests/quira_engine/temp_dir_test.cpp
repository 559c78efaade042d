// The tests' temporary directory: a new one each time, and one that cannot be made fails the
// test instead of standing in for some other directory (which would then be removed).
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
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

// A death test's child in the threadsafe style runs the test again in a new process, which
// makes its own directory and then leaves by exit(): that directory goes too.
TEST(TempDirTest, ExitRemovesTheDirectoriesThisProcessMade) {
  const std::string saved = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string childDir;
  EXPECT_EXIT(
      {
        TempDir d("falare-tempdir-exit");
        std::ofstream(d / "file") << "y";
        if (fs::is_regular_file(d / "file")) std::fprintf(stderr, "dir=%s\n", d.path().c_str());
        std::exit(3);
      },
      ::testing::ExitedWithCode(3), ::testing::Truly([&](const std::string& err) {
        auto at = err.find("dir=");
        if (at != std::string::npos) childDir = err.substr(at + 4, err.find('\n', at) - at - 4);
        return true;
      }));
  GTEST_FLAG_SET(death_test_style, saved);
  ASSERT_FALSE(childDir.empty()) << "the child did not make its directory";
  EXPECT_FALSE(fs::exists(childDir));
}

// A forked child (the fast style forks without a new program) neither removes the directory
// its parent made when it leaves by exit() nor when it destroys its copy of the object.
TEST(TempDirTest, ForkedChildLeavesTheParentsDirectory) {
  const std::string saved = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "fast");
  TempDir d("falare-tempdir-fork");
  std::ofstream(d / "keep.txt") << "x";
  EXPECT_EXIT(std::exit(3), ::testing::ExitedWithCode(3), "");
  EXPECT_EXIT({ d.~TempDir(); std::_Exit(4); }, ::testing::ExitedWithCode(4), "");
  GTEST_FLAG_SET(death_test_style, saved);
  EXPECT_TRUE(fs::exists(d / "keep.txt"));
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
