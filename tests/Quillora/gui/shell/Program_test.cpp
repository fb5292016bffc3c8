// The real program in its own processes on the test's X server: a second start, a
// termination signal, and a start after the program was killed.
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sstream>

#include <gtest/gtest.h>
#include <wx/msgdlg.h>

#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/shell/ProgramShell.h"
#include "Quillora/gui/shell/ThisApp.h"
#include "tests/Quillora/gui/harness/GuiTest.h"
#include "tests/Quillora/gui/shell/headless/ChildProgram.h"

namespace {

namespace fs = std::filesystem;

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "program-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    data_ = root_ / "data" / "Brandvik" / "Quillora" / "3";
    fs::create_directories(data_);
    for (const char* folder : {"config", "cache", "run"}) fs::create_directories(root_ / folder);
    fs::permissions(root_ / "run", fs::perms::owner_all);
    std::ofstream(data_ / "Solvej.cfg") << "[Execution]\nConfigured=1\nAutostartService=0\n";
  }
  void TearDown() override { fs::remove_all(root_); }

  std::unique_ptr<ChildProgram> Start() {
    return std::make_unique<ChildProgram>(
        std::vector<std::string>{QUILLORA_PROGRAM},
        std::vector<std::pair<std::string, std::string>>{{"HOME", root_.string()},
                                                         {"XDG_DATA_HOME", (root_ / "data").string()},
                                                         {"XDG_CONFIG_HOME", (root_ / "config").string()},
                                                         {"XDG_CACHE_HOME", (root_ / "cache").string()},
                                                         {"XDG_RUNTIME_DIR", (root_ / "run").string()}});
  }
  // The program listens for later starts once its window is up.
  bool WaitUntilUp() {
    return gui_test::WaitFor([&] { return fs::exists(data_ / "instance.sock"); }, 60000);
  }
  std::string Read(const fs::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  std::string Setting(const std::string& key) {
    const std::string text = Read(data_ / "Solvej.cfg");
    const size_t at = text.find("\n" + key + "=");
    if (at == std::string::npos) return "missing";
    const size_t start = at + key.size() + 2;
    return text.substr(start, text.find('\n', start) - start);
  }

  fs::path root_;
  fs::path data_;
};

TEST_F(ProgramTest, ASecondStartRaisesTheFirstAndATerminationSignalShutsDownInOrder) {
  auto first = Start();
  ASSERT_TRUE(WaitUntilUp());
  EXPECT_EQ(Setting("WasShutDown"), "0");

  auto second = Start();
  EXPECT_EQ(second->Wait(), 0);
  EXPECT_TRUE(gui_test::WaitFor(
      [&] { return Read(data_ / "log.txt").find("brought this window to the front") != std::string::npos; }));

  ASSERT_EQ(::kill(first->Pid(), SIGTERM), 0);
  EXPECT_EQ(first->Wait(), 0);
  EXPECT_EQ(Setting("WasShutDown"), "1");
  EXPECT_FALSE(fs::exists(data_ / "instance.sock"));
}

TEST_F(ProgramTest, AKilledProgramIsRepairedAtItsNextStart) {
  auto first = Start();
  ASSERT_TRUE(WaitUntilUp());
  ASSERT_EQ(::kill(first->Pid(), SIGKILL), 0);
  first->Wait();
  // Repair without asking, so the program shows no question here.
  std::ofstream(data_ / "Solvej.cfg", std::ios::app) << "RepairAlways=1\n";
  auto again = Start();
  ASSERT_TRUE(gui_test::WaitFor([&] {
    return Read(data_ / "log.txt").find("did not end cleanly") != std::string::npos &&
           fs::exists(data_ / "instance.sock");
  }, 60000));
  ASSERT_EQ(::kill(again->Pid(), SIGTERM), 0);
  EXPECT_EQ(again->Wait(), 0);
  EXPECT_EQ(Setting("WasShutDown"), "1");
}

TEST(StartFailure, TheBoxNamesTheReason) {
  wxTEST_DIALOG(ReportStartFailure("Another instance of this application is already running. "),
                gui_test::ExpectMessageBox(wxID_OK, [](wxMessageDialog& box) {
                  EXPECT_EQ(ToUtf8(box.GetMessage()),
                            "The application failed to initialize propertly: Another instance of this application "
                            "is already running. ");
                  EXPECT_TRUE(box.GetMessageDialogStyle() & wxICON_ERROR);
                }));
}

}  // namespace
