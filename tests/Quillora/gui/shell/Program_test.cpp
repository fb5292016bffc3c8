// The real program in its own processes on the test's X server: a second start, a
// termination signal, and starts after the program was killed (also in a pass).
#include <filesystem>
#include <map>
#include <fstream>
#include <signal.h>
#include <sstream>

#include <gtest/gtest.h>
#include <wx/msgdlg.h>

#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/engine/rulesets/RulePages.h"
#include "Quillora/engine/rulesets/RuleSets.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/shell/ProgramShell.h"
#include "Quillora/gui/shell/ThisApp.h"
#include "Quillora/store/MailingLists.h"
#include "Quillora/store/Rule.h"
#include "tests/Quillora/Shared/SendDaemon/DovecotPeer.h"
#include "tests/Quillora/gui/harness/GuiTest.h"
#include "tests/Quillora/gui/shell/headless/ChildProgram.h"
#include "tests/Quillora/gui/shell/headless/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a folder tree of its own and looks at the program only from outside: through its
// exit status and the settings, log and socket files it leaves in data_.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = MakeTempFolder("program-test");
    ASSERT_FALSE(root_.empty());
    // Start() hands root_/data to the child as XDG_DATA_HOME, so this path has to match the
    // subfolder the program uses below it; every file check in these tests looks here.
    data_ = root_ / "data" / "Brandvik" / "Quillora" / "3";
    fs::create_directories(data_);
    for (const char* folder : {"config", "cache", "run"}) fs::create_directories(root_ / folder);
    fs::permissions(root_ / "run", fs::perms::owner_all);
    std::ofstream(data_ / "Solvej.cfg") << "[Execution]\nConfigured=1\nAutostartService=0\n";
  }
  void TearDown() override { fs::remove_all(root_); }

  // Returns as soon as the child is forked, so a test has to wait for a visible sign of life
  // before it relies on it. Letting go of the pointer kills a child that nobody waited for.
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
  // Gives "" for a file that does not exist yet, which lets the waiting loops poll the log before
  // the program has created it.
  std::string Read(const fs::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  // Searching for the newline and the equals sign as well keeps a key from matching the tail of a
  // longer one. For "\nWasShutDown=0\n" found at 0, start is 0 + 11 + 2 = 13, the character "0",
  // and the value ends before the next newline. "missing" differs from both values the tests
  // expect.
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
  // The 0 stands in the file for as long as the program runs, so a run that is killed leaves it
  // behind.
  EXPECT_EQ(Setting("WasShutDown"), "0");

  auto second = Start();
  // Wait() gives -1 for a child ended by a signal or by its time limit, so 0 means the second
  // start left by itself.
  EXPECT_EQ(second->Wait(), 0);
  EXPECT_TRUE(gui_test::WaitFor(
      [&] { return Read(data_ / "log.txt").find("brought this window to the front") != std::string::npos; }));

  ASSERT_EQ(::kill(first->Pid(), SIGTERM), 0);
  // A SIGTERM that merely ended the process would give -1 here; 0 needs the program to catch the
  // signal and exit normally.
  EXPECT_EQ(first->Wait(), 0);
  EXPECT_EQ(Setting("WasShutDown"), "1");
  EXPECT_FALSE(fs::exists(data_ / "instance.sock"));
}

TEST_F(ProgramTest, AKilledProgramIsRepairedAtItsNextStart) {
  auto first = Start();
  ASSERT_TRUE(WaitUntilUp());
  ASSERT_EQ(::kill(first->Pid(), SIGKILL), 0);
  // Reaps the child, so the killed run is certainly gone before its settings file is changed and
  // the program starts again.
  first->Wait();
  // Repair without asking, so the program shows no question here.
  std::ofstream(data_ / "Solvej.cfg", std::ios::app) << "RepairAlways=1\n";
  // The settings were appended to, not rewritten, so what the killed run left in them is still
  // there for this start to read.
  auto again = Start();
  // The socket file alone would prove nothing: SIGKILL gives the first run no chance to remove it.
  // The log line shows that the new run has noticed the unclean end.
  ASSERT_TRUE(gui_test::WaitFor([&] {
    return Read(data_ / "log.txt").find("did not end cleanly") != std::string::npos &&
           fs::exists(data_ / "instance.sock");
  }, 60000));
  ASSERT_EQ(::kill(again->Pid(), SIGTERM), 0);
  EXPECT_EQ(again->Wait(), 0);
  EXPECT_EQ(Setting("WasShutDown"), "1");
}

// Killed in the middle of a pass and started again: the next start says why it verifies
// the indexes, and every waiting message is answered exactly once across both runs.
TEST(ProgramKilledDuringAPass, EveryWaitingMessageIsAnsweredOnce) {
  mail_peers::DovecotPop3 pop(false);
  mail_peers::SmtpSink sink({}, "killed-program-sink");
  ASSERT_TRUE(pop.Ready() && sink.Ready()) << pop.Log() << sink.Log();
  constexpr int kMessages = 6;
  // Every message has its own sender, reader0 to reader5, so the replies can be counted for each
  // sender at the end.
  for (int i = 0; i < kMessages; ++i) {
    pop.Deliver(std::to_string(i), "From: reader" + std::to_string(i) + "@example.com\nTo: offers@example.com\n"
                                   "Subject: Question " + std::to_string(i) + "\nContent-Type: text/plain\n\nHello\n");
  }
  // The program's data folder is this test program's own (the harness's XDG folders): the
  // settings and the autoresponder are made here before the program starts.
  WriteStringSetting("127.0.0.1", "MailServers", "InAddress");
  WriteStringSetting(mail_peers::DovecotPop3::kUser, "MailServers", "InLogin");
  WriteStringSetting(mail_peers::DovecotPop3::kPassword, "MailServers", "InPass");
  WriteStringSetting("127.0.0.1", "MailServers", "OutAddress");
  // No copies are to stay on the server, which is why the mailbox is expected to be empty after
  // both runs.
  WriteIntSetting(0, "MailServers", "LeaveCopies");
  WriteIntSetting(static_cast<int32_t>(pop.Port()), "Service", "Pop3Port");
  WriteIntSetting(static_cast<int32_t>(sink.Port()), "Service", "SmtpPort");
  WriteIntSetting(1, "Execution", "Configured");
  // Without this the second start could stop at the repair question, with nobody there to answer
  // it.
  WriteIntSetting(1, "Execution", "RepairAlways");
  {
    // The block ends the list and rule objects before a child process opens the same data folder.
    CMailingList list = GetMailingLists().GetAt(CreateAutoresponderFromSetup(false, GetMailingLists()));
    list.SetName("Offers");
    list.SetEnabled(true);
    list.SetComplete(true);
    CRule rule;
    ASSERT_TRUE(LoadAutoReplyRule(list, rule));
    rule.SetReply(1);
    rule.GetReplyMessage().Parse("From: offers@example.com\nSubject: Answer\nContent-Type: text/plain\n\nThanks.\n");
    ASSERT_TRUE(SaveAutoReplySettings(rule, list));
  }
  // The child inherits this process's environment apart from XDG_RUNTIME_DIR, so the path worked
  // out here is also the one it logs to.
  const fs::path log = GetEventLogPath();
  auto read = [](const fs::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  };
  const fs::path runtime = gui_test::TempRoot() / "run";
  fs::create_directories(runtime);
  const std::vector<std::pair<std::string, std::string>> env{{"XDG_RUNTIME_DIR", runtime.string()}};

  {
    ChildProgram first({QUILLORA_PROGRAM}, env);
    // This line in the log means the pass has begun to fetch mail, so the kill falls after its
    // start.
    ASSERT_TRUE(gui_test::WaitFor([&] { return read(log).find("Receiving message") != std::string::npos; }, 120000))
        << read(log);
    ASSERT_EQ(::kill(first.Pid(), SIGKILL), 0);
    first.Wait();
  }
  // Both runs write to the same log. The size is taken after the first run was reaped, so
  // everything beyond it belongs to the second. The log must not shrink after this: substr throws
  // when restartAt lies past the end.
  const size_t restartAt = read(log).size();
  ChildProgram again({QUILLORA_PROGRAM}, env);
  ASSERT_TRUE(gui_test::WaitFor([&] {
    const std::string text = read(log).substr(restartAt);
    return text.find("Processing finished.") != std::string::npos;
  }, 120000)) << read(log).substr(restartAt);
  EXPECT_NE(read(log).find("did not end cleanly", restartAt), std::string::npos);
  ASSERT_EQ(::kill(again.Pid(), SIGTERM), 0);
  EXPECT_EQ(again.Wait(), 0);

  std::map<std::string, int> replies;
  for (const fs::path& dump : sink.Dumps()) {
    const std::string text = read(dump);
    for (int i = 0; i < kMessages; ++i) {
      // Counts a dump once for each reader, however often the address occurs in it. A reader
      // answered by both runs appears in two dumps, gets 2 and fails the check below.
      if (text.find("reader" + std::to_string(i) + "@example.com") != std::string::npos) ++replies["reader" + std::to_string(i)];
    }
  }
  // A reader without any reply has no entry yet; operator[] creates it with 0, so a lost answer
  // fails as well as a double one.
  for (int i = 0; i < kMessages; ++i) EXPECT_EQ(replies["reader" + std::to_string(i)], 1) << i;
  EXPECT_EQ(pop.MessageCount(), 0u);
}

TEST(StartFailure, TheBoxNamesTheReason) {
  // The macro runs the call with a hook that answers the expected modal box with OK, and fails the
  // test if no box appears.
  wxTEST_DIALOG(ReportStartFailure("Another instance of this application is already running. "),
                gui_test::ExpectMessageBox(wxID_OK, [](wxMessageDialog& box) {
                  EXPECT_EQ(ToUtf8(box.GetMessage()),
                            "The application failed to initialize properly: Another instance of this application "
                            "is already running. ");
                  // A bit test, because the style value also carries flags for the buttons.
                  EXPECT_TRUE(box.GetMessageDialogStyle() & wxICON_ERROR);
                }));
}

}  // namespace
