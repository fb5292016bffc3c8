/*
 * Runs RunFirstStart without a window and checks what it leaves on disk and whether it calls the
 * set-up wizard. The fixture points both XDG folders into a new temporary folder before the call,
 * so the autostart entry and the reply file land there. The tests differ in what stands at the
 * reply's path beforehand: nothing, a file or a folder.
 */
#include "Quillora/gui/shell/FirstStart.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <stdlib.h>

#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/gui/shell/StartWithSystem.h"
#include "tests/Quillora/gui/shell/headless/TempFolder.h"

namespace {

namespace fs = std::filesystem;

class FirstStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = MakeTempFolder("first-start-test");
    // With an empty root the paths below would be relative and land in the working folder.
    ASSERT_FALSE(root_.empty());
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    reply_ = root_ / "data" / "Brandvik" / "Quillora" / "3" / "toolarge.dat";
    // Makes the parent only, so that each test decides what stands at the reply's own path.
    fs::create_directories(reply_.parent_path());
  }
  void TearDown() override {
    // The first test's runner refers to that test's local counter, which is gone by now, so no
    // later call may reach it.
    SetSetupWizardRunner({});
    fs::remove_all(root_);
  }
  std::string Reply() {
    std::ifstream file(reply_);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  fs::path root_;
  fs::path reply_;
};

TEST_F(FirstStartTest, TurnsOnTheAutostartWritesTheReplyAndRunsTheWizard) {
  int runs = 0;
  SetSetupWizardRunner([&](wxWindow*) {
    ++runs;
    EXPECT_TRUE(fs::exists(reply_));  // the reply is there before the wizard opens
    return false;                     // its answer does not matter
  });
  EXPECT_TRUE(RunFirstStart(nullptr));
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(IsStartWithSystemEnabled());
  const std::string reply = Reply();
  for (const char* part : {"Subject: Re: $(Original-Subject)", "$(Original-From)", "$(Original-From-First-Name)",
                           "$(Original-Header)"}) {
    EXPECT_NE(reply.find(part), std::string::npos) << part << "\n" << reply;
  }
}

TEST_F(FirstStartTest, AReplyTheUserKeepsIsLeftAsItIs) {
  std::ofstream(reply_) << "Subject: mine\n\nkept\n";
  EXPECT_TRUE(RunFirstStart(nullptr));
  EXPECT_EQ(Reply(), "Subject: mine\n\nkept\n");
}

TEST_F(FirstStartTest, AFolderInThePlaceOfTheReplyStopsTheStart) {
  fs::create_directory(reply_);
  try {
    RunFirstStart(nullptr);
    // Without this line a start that throws nothing would pass, since the folder check below would
    // still hold.
    ADD_FAILURE() << "no exception";
  } catch (const CVekException& e) {
    EXPECT_EQ(e.GetErrorMessage(),
              "A fatal error has occurred. Please remove \"toolarge.dat\" directory from Quillora's data folder.");
  }
  EXPECT_TRUE(fs::is_directory(reply_));
}

}  // namespace
