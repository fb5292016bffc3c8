// The end of a session (SIGTERM) while the repair question of a start after a crash waits
// for the person: the program ends in order, yet the next start asks the question again,
// since nobody answered it. Once answered, the start after an orderly end asks nothing.
#include <signal.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/Quillora/gui/app/desktop/Desktop.h"
#include "tests/Quillora/gui/app/desktop/ProgramRun.h"

namespace {

using namespace desktop;

// Starts the program and waits for what it shows first: the repair question (true) or the
// main window (false).
bool StartsWithTheQuestion(const Desktop& screen, Child& program) {
  Window shown = 0;
  EXPECT_TRUE(WaitUntil([&] {
    shown = ProgramBox(screen, program.Pid());
    return shown != 0 || MainWindow(screen, program.Pid()) != 0 || !program.Running();
  }, 120s));
  return shown != 0;
}

TEST(ARepairQuestionEndedByTheSession, IsAskedAgainAtTheNextStart) {
  Desktop screen;
  ASSERT_TRUE(screen.Ready()) << screen.Log();
  ProgramFolders folders;
  SetUpWithoutAStartPass(folders);
  {
    Child crashed = StartProgram(screen, folders);
    ASSERT_NE(WaitForMainWindow(screen, crashed.Pid()), 0u) << folders.LogText();
    crashed.Signal(SIGKILL);
    ASSERT_TRUE(crashed.WaitForExit(120s));
  }
  {
    Child asking = StartProgram(screen, folders);
    ASSERT_TRUE(StartsWithTheQuestion(screen, asking)) << "no repair question after the crash";
    ASSERT_TRUE(screen.Activate(ProgramBox(screen, asking.Pid())));
    ExpectSoundWindows(screen, asking.Pid(), "question");
    ExpectOrderlyEnd(asking);
    EXPECT_EQ(folders.Setting("Execution", "WasShutDown"), "0") << "the unanswered question was forgotten";
  }
  {
    Child again = StartProgram(screen, folders);
    ASSERT_TRUE(StartsWithTheQuestion(screen, again)) << "the next start did not ask again";
    ASSERT_TRUE(screen.Activate(ProgramBox(screen, again.Pid())));
    ExpectSoundWindows(screen, again.Pid(), "question-again");
    // No, by Esc: the program goes on to its main window.
    screen.Key("Escape");
    ASSERT_NE(WaitForMainWindow(screen, again.Pid()), 0u) << "no main window after the answer";
    ExpectOrderlyEnd(again);
    EXPECT_EQ(folders.Setting("Execution", "WasShutDown"), "1");
  }
  Child clean = StartProgram(screen, folders);
  EXPECT_FALSE(StartsWithTheQuestion(screen, clean)) << "asked again after an answered question and an orderly end";
  ExpectOrderlyEnd(clean);
}

}  // namespace
