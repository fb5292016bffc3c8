// Points XDG_DATA_HOME and XDG_CONFIG_HOME at a fresh temporary folder before any test of
// the program runs, so tests never touch the user's own data or key, and removes it when
// the test program ends. Include it in a test file; Root() is the folder.
//
// The folder is made at static initialisation, so it exists before anything can ask for
// the data folder. Test programs are also started in ways that never run a test (listing
// the tests for CTest, a filter that matches nothing) or that end with _exit (a test's
// helper process that runs this program again): the folder is therefore removed by the
// process that made it when it exits, not by a test environment, and a process started by
// a test inherits its parent's folder through QUILLORA_TEST_HOME instead of making one of
// its own that nobody would remove.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace test_home {

inline constexpr const char* kInheritedHomeVariable = "QUILLORA_TEST_HOME";

class Home {
 public:
  Home() {
    const char* inherited = std::getenv(kInheritedHomeVariable);
    if (inherited != nullptr && IsPrivateFolder(inherited)) {
      root_ = inherited;
    } else {
      std::string pattern = (std::filesystem::temp_directory_path() / "quillora-test-XXXXXX").string();
      const char* made = ::mkdtemp(pattern.data());
      if (made == nullptr) std::abort();
      root_ = made;
      owner_ = ::getpid();
      ::setenv(kInheritedHomeVariable, root_.c_str(), 1);
    }
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  }
  // Only the process that made the folder removes it: a forked child that exits normally
  // must not take its parent's folder away.
  ~Home() {
    if (owner_ != ::getpid()) return;
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  Home(const Home&) = delete;
  Home& operator=(const Home&) = delete;

  const std::filesystem::path& Root() const { return root_; }

 private:
  // A folder from the environment is used only when it is one that mkdtemp would have
  // made for this user: a folder of this user that nobody else may enter.
  static bool IsPrivateFolder(const char* path) {
    struct stat info {};
    return path[0] == '/' && ::lstat(path, &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
  }

  std::filesystem::path root_;
  pid_t owner_ = 0;
};

inline const std::filesystem::path& Root() {
  static const Home home;
  return home.Root();
}

// A fixture whose tests each get their own empty folder, base_, named after the test.
class FolderPerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = Root() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(base_);
  }
  std::filesystem::path base_;
};

inline const bool kMade = [] {
  Root();
  return true;
}();

}  // namespace test_home
