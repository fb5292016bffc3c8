// The private test home leaves nothing behind in the temporary folder: a program that only
// lists its tests removes its folder, and a helper process that runs the test program
// again and ends with _exit uses its parent's folder instead of making one.
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr const char* kProbeVariable = "QUILLORA_HOME_PROBE_FILE";

// Started as a helper process: report the home folder and leave at once, without
// destructors, as helper processes of other tests do.
const bool kProbeRan = [] {
  const char* report = std::getenv(kProbeVariable);
  if (report == nullptr) return false;
  std::ofstream(report) << test_home::Root().string();
  std::_Exit(0);
}();

// Runs this program again with the variables set (or, for an empty value, removed).
int RunSelf(const std::vector<std::pair<std::string, std::string>>& variables, const char* argument) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int quiet = ::open("/dev/null", O_WRONLY);
    if (quiet >= 0) ::dup2(quiet, STDOUT_FILENO);
    for (const auto& [name, value] : variables) {
      if (value.empty()) {
        ::unsetenv(name.c_str());
      } else {
        ::setenv(name.c_str(), value.c_str(), 1);
      }
    }
    ::execl("/proc/self/exe", "home-probe", argument, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PrivateHome, AHelperProcessUsesItsParentsFolder) {
  ASSERT_FALSE(kProbeRan);
  const std::filesystem::path report = test_home::Root() / "probe-report";
  ASSERT_EQ(RunSelf({{kProbeVariable, report.string()}}, nullptr), 0);
  std::ifstream in(report);
  std::string childRoot;
  std::getline(in, childRoot);
  EXPECT_EQ(childRoot, test_home::Root().string());
  EXPECT_TRUE(std::filesystem::is_directory(test_home::Root())) << "the helper left the folder in place";
}

TEST(PrivateHome, AProgramThatRunsNoTestRemovesItsFolder) {
  // The child's temporary folder is one of ours, so whatever it leaves can be seen.
  const std::filesystem::path temp = test_home::Root() / "child-temp";
  std::filesystem::create_directories(temp);
  for (const char* argument : {"--gtest_list_tests", "--gtest_filter=NoSuchTest"}) {
    ASSERT_EQ(RunSelf({{"TMPDIR", temp.string()}, {test_home::kInheritedHomeVariable, ""}}, argument), 0);
    EXPECT_TRUE(std::filesystem::is_empty(temp)) << argument;
  }
}

}  // namespace
