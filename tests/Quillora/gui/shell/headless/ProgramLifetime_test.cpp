// The start-up and shut-down duties, each seen from outside a real child program: what
// the duty leaves in the data folder, the settings, the event log, or the child's report.
#include "Quillora/gui/shell/ProgramLifetime.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "Platform/NamedMutex.h"
#include "tests/Quillora/gui/shell/headless/ChildProgram.h"
#include "tests/Quillora/gui/shell/headless/TempFolder.h"

namespace {

namespace fs = std::filesystem;

class ProgramLifetimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = MakeTempFolder("lifetime-test");
    ASSERT_FALSE(root_.empty());
    data_ = root_ / "data" / "Brandvik" / "Quillora" / "3";
    fs::create_directories(data_);
    fs::create_directories(root_ / "config");
    Settings("[Execution]\nConfigured=1\nAutostartService=0\n");
  }
  void TearDown() override { fs::remove_all(root_); }

  void Settings(const std::string& text) { std::ofstream(data_ / "Solvej.cfg") << text; }
  std::string Read(const fs::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  std::string WasShutDown() {
    const std::string text = Read(data_ / "Solvej.cfg");
    const size_t at = text.find("WasShutDown=");
    return at == std::string::npos ? "missing" : text.substr(at + 12, 1);
  }
  std::unique_ptr<ChildProgram> Start(std::vector<std::pair<std::string, std::string>> more = {}) {
    std::vector<std::pair<std::string, std::string>> env{{"HOME", root_.string()},
                                                         {"XDG_DATA_HOME", (root_ / "data").string()},
                                                         {"XDG_CONFIG_HOME", (root_ / "config").string()}};
    env.insert(env.end(), more.begin(), more.end());
    return std::make_unique<ChildProgram>(std::vector<std::string>{LIFETIME_CHILD}, env);
  }
  static bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  fs::path root_;
  fs::path data_;
};

TEST_F(ProgramLifetimeTest, ACleanRunLeavesEveryDutyDoneAndTheCleanMarkLast) {
  auto child = Start();
  const std::vector<std::string> running = child->ReadUntil("ready");
  ASSERT_TRUE(Has(running, "ready")) << ::testing::PrintToString(running);
  EXPECT_TRUE(Has(running, "window"));
  EXPECT_FALSE(Has(running, "repair"));       // the last run ended cleanly
  EXPECT_FALSE(Has(running, "first-start"));  // configured already
  // The launcher was made at the program's priority, not from a lowered thread.
  EXPECT_TRUE(Has(running, "launcher-nice 0"));
  // Rule entries expand their fields.
  EXPECT_TRUE(Has(running, "entry-field [Spring offer]"));
  // The window receives new log lines and the worker's status (stopped at the start).
  EXPECT_TRUE(Has(running, "log-receiver-woken"));
  EXPECT_TRUE(Has(running, "status-inactive"));

  // While it runs: the instance lock is held, the crash mark is down, the send daemon
  // made its folder, the engine copied the shipped confirmation, the worker opened the
  // autoresponders' table, and the sender's log lines reach the event log.
  EXPECT_EQ(Platform::TakeInstanceMutex(Platform::kInstanceMutexName, data_.string()),
            Platform::InstanceMutexResult::HeldByAnotherProcess);
  EXPECT_EQ(WasShutDown(), "0");
  EXPECT_TRUE(fs::is_directory(data_ / "Mail" / "Outbox"));
  EXPECT_TRUE(fs::exists(data_ / "DefaultConfirmation.eml"));
  EXPECT_TRUE(fs::exists(data_ / "LISTS.CST"));
  EXPECT_NE(Read(data_ / "log.txt").find("sender log line reaches the event log"), std::string::npos)
      << Read(data_ / "log.txt");

  child->WriteLine("exit");
  const std::vector<std::string> ending = child->ReadUntil("ended");
  EXPECT_TRUE(Has(ending, "windows-closed"));
  EXPECT_TRUE(Has(ending, "status-stopped"));  // the worker ended while the window listened
  EXPECT_EQ(child->Wait(), 0);
  EXPECT_EQ(WasShutDown(), "1");
}

TEST_F(ProgramLifetimeTest, TheLinkIsHungUpAtTheEndOnlyWhenTheSettingsSaySo) {
  // A stand-in dial-up controller on the path that notes each command line.
  const fs::path bin = root_ / "bin";
  fs::create_directories(bin);
  const fs::path record = root_ / "dialer.txt";
  std::ofstream(bin / "Pelorn.vek") << "#!/bin/sh\necho \"$*\" >> '" << record.string() << "'\nexit 0\n";
  fs::permissions(bin / "Pelorn.vek", fs::perms::owner_all);
  const std::string path = bin.string() + ":" + std::getenv("PATH");
  for (const int hangUp : {1, 0}) {
    SCOPED_TRACE(hangUp);
    fs::remove(record);
    Settings("[Execution]\nConfigured=1\nAutostartService=0\n[Connection]\nDial=2\nDefault=isp\nHangUp=" +
             std::to_string(hangUp) + "\n");
    auto child = Start({{"LIFETIME_DIAL", "1"}, {"PATH", path}});
    ASSERT_TRUE(Has(child->ReadUntil("ready"), "dialled")) << Read(record);
    child->WriteLine("exit");
    EXPECT_EQ(child->Wait(), 0);
    const std::string commands = Read(record);
    EXPECT_NE(commands.find("-dial"), std::string::npos) << commands;
    EXPECT_EQ(commands.find("-hangup") != std::string::npos, hangUp == 1) << commands;
  }
}

TEST_F(ProgramLifetimeTest, AfterAnUncleanRunTheRepairStepRunsAndTheLogSaysWhy) {
  Settings("[Execution]\nConfigured=1\nAutostartService=0\nWasShutDown=0\n");
  auto child = Start();
  const std::vector<std::string> running = child->ReadUntil("ready");
  EXPECT_TRUE(Has(running, "repair"));
  EXPECT_NE(Read(data_ / "log.txt").find("did not end cleanly"), std::string::npos);
  EXPECT_EQ(WasShutDown(), "0");
  child->WriteLine("exit");
  EXPECT_EQ(child->Wait(), 0);
  EXPECT_EQ(WasShutDown(), "1");
}

// A repair question that nobody answered (a log-out ended it) is asked again at the next
// start: the run that follows ends in order, yet keeps the mark of an unclean end.
TEST_F(ProgramLifetimeTest, ARepairQuestionLeftUnansweredIsAskedAgainNextTime) {
  Settings("[Execution]\nConfigured=1\nAutostartService=0\nWasShutDown=0\n");
  {
    auto child = Start({{"LIFETIME_REPAIR_UNANSWERED", "1"}});
    EXPECT_TRUE(Has(child->ReadUntil("ready"), "repair"));
    child->WriteLine("exit");
    EXPECT_EQ(child->Wait(), 0);
    EXPECT_EQ(WasShutDown(), "0");
  }
  auto again = Start();
  EXPECT_TRUE(Has(again->ReadUntil("ready"), "repair"));
  again->WriteLine("exit");
  EXPECT_EQ(again->Wait(), 0);
  EXPECT_EQ(WasShutDown(), "1");
}

TEST_F(ProgramLifetimeTest, AFirstStartRunsTheSetUpAndCountsAsConfigured) {
  Settings("[Execution]\nAutostartService=0\n");
  auto child = Start();
  EXPECT_TRUE(Has(child->ReadUntil("ready"), "first-start"));
  EXPECT_NE(Read(data_ / "Solvej.cfg").find("Configured=1"), std::string::npos);
  child->WriteLine("exit");
  EXPECT_EQ(child->Wait(), 0);
}

TEST_F(ProgramLifetimeTest, ASecondStartRaisesTheFirstAndEndsQuietly) {
  auto first = Start();
  ASSERT_TRUE(Has(first->ReadUntil("ready"), "ready"));
  auto second = Start();
  const std::vector<std::string> lines = second->ReadUntil("raised-other");
  EXPECT_EQ(lines, std::vector<std::string>{"raised-other"});  // no table, window or worker
  EXPECT_EQ(second->Wait(), 0);
  EXPECT_EQ(first->ReadLine(), "activated");
  first->WriteLine("exit");
  EXPECT_EQ(first->Wait(), 0);
}

TEST_F(ProgramLifetimeTest, AHeldLockWithoutAnAnswerEndsTheStartWithItsReason) {
  // This test process holds the lock and listens nowhere: an instance still starting.
  ASSERT_EQ(Platform::TakeInstanceMutex(Platform::kInstanceMutexName, data_.string()),
            Platform::InstanceMutexResult::Taken);
  auto child = Start();
  EXPECT_EQ(child->ReadLine(), "failed: Another instance of this application is already running. ");
  EXPECT_EQ(child->Wait(), 2);
  EXPECT_FALSE(fs::exists(data_ / "LISTS.CST"));
}

TEST_F(ProgramLifetimeTest, ADataPathThatIsAFileStopsTheStart) {
  fs::remove_all(data_);
  std::ofstream(data_) << "not a folder";
  auto child = Start();
  const std::string line = child->ReadLine();
  EXPECT_NE(line.find("is not a directory"), std::string::npos) << line;
  EXPECT_NE(line.find(data_.string()), std::string::npos) << line;
  EXPECT_EQ(child->Wait(), 2);
}

}  // namespace
