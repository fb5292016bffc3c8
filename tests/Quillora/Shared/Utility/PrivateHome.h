// Points XDG_DATA_HOME and XDG_CONFIG_HOME at a fresh temporary folder before any test of
// the program runs, so tests never touch the user's own data or key, and removes it at
// the end. Include it in a test file; Root() is the folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace test_home {

inline const std::filesystem::path& Root() {
  static const std::filesystem::path root = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillora-test-XXXXXX").string();
    const char* made = ::mkdtemp(pattern.data());
    if (made == nullptr) std::abort();
    const std::filesystem::path folder = made;
    ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    return folder;
  }();
  return root;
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

class Environment : public ::testing::Environment {
 public:
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(Root(), ignored);
  }
};

inline ::testing::Environment* const kRegistered = [] {
  Root();
  return ::testing::AddGlobalTestEnvironment(new Environment);
}();

}  // namespace test_home
