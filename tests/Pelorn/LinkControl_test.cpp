// The controller's commands against the pppd stand-in: dial once, dial again without a
// second pppd, test, hang up only the first of a name, pppd's own failures, our time
// limits, and a missing pppd.
#include "Pelorn/LinkControl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Platform/PppLink.h"
#include "Platform/StringTable.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

namespace {

using namespace std::chrono_literals;

class LinkControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A pppd path of this process alone, so parallel tests never see each other's links.
    const std::filesystem::path bin = test_home::Root() / "bin";
    std::filesystem::create_directories(bin);
    pppd_ = bin / "pppd";
    std::error_code ignored;
    std::filesystem::create_symlink(FAKE_PPPD, pppd_, ignored);
    log_ = test_home::Root() / (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".log");
    ::setenv("FAKE_PPPD_LOG", log_.c_str(), 1);
    ::unsetenv("FAKE_PPPD_MODE");
    settings_.pppd = pppd_.string();
  }
  // What a test left running is ended, and gone before the next test looks.
  void TearDown() override {
    std::vector<pid_t> left;
    FindPppdProcesses(pppd_.string(), nullptr, left);
    for (pid_t pid : left) ::kill(pid, SIGKILL);
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (Running() != 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
  }

  uint32_t Run(const std::string& line) { return RunPelorn(line, settings_); }
  int Starts() {
    std::ifstream in(log_);
    int starts = 0;
    for (std::string line; std::getline(in, line);) starts += line.rfind("start", 0) == 0;
    return starts;
  }
  size_t Running(const char* entry = nullptr) {
    std::vector<pid_t> found;
    const std::string name = entry != nullptr ? entry : "";
    EXPECT_TRUE(FindPppdProcesses(settings_.pppd, entry != nullptr ? &name : nullptr, found));
    return found.size();
  }

  std::filesystem::path pppd_;
  std::filesystem::path log_;
  LinkSettings settings_;
};

TEST_F(LinkControlTest, DialTestAndHangUp) {
  EXPECT_EQ(Run("-connected"), Platform::kLinkNoConnection);
  EXPECT_EQ(Run("-dial \"isp\""), 0u);
  EXPECT_EQ(Running("isp"), 1u);
  EXPECT_EQ(Run("-dial \"isp\""), 0u);  // up already: no second pppd
  EXPECT_EQ(Starts(), 1);
  EXPECT_EQ(Run("/DIAL \"ISP\""), 0u);  // another name (case counts) is dialled
  EXPECT_EQ(Starts(), 2);
  EXPECT_EQ(Run("-connected whatever"), 0u);
  EXPECT_EQ(Run("-hangup \"isp\""), 0u);
  EXPECT_EQ(Running("isp"), 0u);
  EXPECT_EQ(Running("ISP"), 1u);
  EXPECT_EQ(Run("-connected"), 0u);  // any entry counts
  EXPECT_EQ(Run("-hangup \"ISP\""), 0u);
  EXPECT_EQ(Run("-hangup \"ISP\""), 0u);  // none of that name: no error
  EXPECT_EQ(Run("-connected"), Platform::kLinkNoConnection);
  EXPECT_EQ(Run("-dial x"), Platform::kLinkBadCommandLine);
}

TEST_F(LinkControlTest, HangUpEndsOnlyTheFirstLinkOfAName) {
  // Two pppds of one name, started outside the controller (which would not dial twice).
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(std::system(("'" + settings_.pppd + "' call twin updetach").c_str()), 0);
  }
  ASSERT_EQ(Running("twin"), 2u);
  EXPECT_EQ(Run("-hangup \"twin\""), 0u);
  EXPECT_EQ(Running("twin"), 1u);
}

TEST_F(LinkControlTest, FailuresAnswerPppdsStatusOrOurOwnCodes) {
  ::setenv("FAKE_PPPD_MODE", "exit:2", 1);
  EXPECT_EQ(Run("-dial \"nosuchpeer\""), 2u);
  ::setenv("FAKE_PPPD_MODE", "exit:19", 1);
  EXPECT_EQ(Run("-dial \"x\""), 19u);

  // Short limits hold on any machine: a pppd that never comes up, or never ends, can only
  // be answered by the time-out, however late it runs.
  ::setenv("FAKE_PPPD_MODE", "hang", 1);
  settings_.dialLimit = 200ms;
  EXPECT_EQ(Run("-dial \"slow\""), Platform::kLinkDialTimeout);
  EXPECT_EQ(Running(), 0u);  // the stalled pppd was ended

  settings_.dialLimit = 60s;
  ::setenv("FAKE_PPPD_MODE", "stubborn", 1);
  EXPECT_EQ(Run("-dial \"sticky\""), 0u);
  settings_.hangUpLimit = 200ms;
  EXPECT_EQ(Run("-hangup \"sticky\""), Platform::kLinkHangUpTimeout);

  settings_.pppd = (test_home::Root() / "bin/absent-pppd").string();
  EXPECT_EQ(Run("-dial \"x\""), Platform::kLinkPppdMissing);
}

TEST(PelornStrings, TheControllersTableHasNoDuplicates) { EXPECT_TRUE(Platform::StringTableDuplicates().empty()); }

}  // namespace
