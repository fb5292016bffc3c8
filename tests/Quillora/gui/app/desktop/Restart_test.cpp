// Starts after an unclean end, as a person meets them. The program killed (kill -9) in
// the middle of a pass asks at its next start whether to test and repair its data files;
// nothing covers that question, and answered by a click on a button or by Return it
// leads to the main window, after which every message that waited is answered, and
// none twice. A termination signal ends a start that waits on a question (the repair question,
// the box of a start that failed).
#include <signal.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/Quillora/Shared/SendDaemon/DovecotPeer.h"
#include "tests/Quillora/gui/app/desktop/Desktop.h"
#include "tests/Quillora/gui/app/desktop/ProgramRun.h"

namespace {

using namespace desktop;

constexpr int kWaiting = 200;

std::string Reader(int i) { return "reader" + std::to_string(i) + "@example.com"; }

// The replies in the sink by the address of the message they answer, each reply by its
// Message-ID.
std::map<std::string, std::vector<std::string>> RepliesByReader(const mail_peers::SmtpSink& sink) {
  std::map<std::string, std::vector<std::string>> replies;
  for (const fs::path& dump : sink.Dumps()) {
    const std::string text = mail_peers::ReadFile(dump);
    const size_t idAt = text.find("Message-ID:");
    const std::string id = idAt == std::string::npos ? dump.filename().string()
                                                      : text.substr(idAt, text.find('\n', idAt) - idAt);
    for (int i = 0; i < kWaiting; ++i)
      if (text.find("<" + Reader(i) + ">") != std::string::npos || text.find(" " + Reader(i)) != std::string::npos)
        replies[Reader(i)].push_back(id);
  }
  return replies;
}

enum class Answer { kClickOnNo, kReturnForYes };

class KilledInAPass : public ::testing::TestWithParam<Answer> {};

TEST_P(KilledInAPass, TheRepairQuestionLeadsToTheMainWindowAndEveryMessageIsAnsweredOnce) {
  Desktop screen;
  ASSERT_TRUE(screen.Ready()) << screen.Log();
  mail_peers::DovecotPop3 pop(false);
  mail_peers::SmtpSink sink({}, "desktop-killed-sink");
  ASSERT_TRUE(pop.Ready() && sink.Ready()) << pop.Log() << sink.Log();
  for (int i = 0; i < kWaiting; ++i) {
    pop.Deliver(std::to_string(i), "From: " + Reader(i) + "\nTo: offers@example.com\nSubject: Question " +
                                       std::to_string(i) + "\nContent-Type: text/plain\n\nHello\n");
  }
  ProgramFolders folders;
  ASSERT_TRUE(SeedAutoresponder(folders, pop.Port(), sink.Port(), "Answer", "Thanks."));

  {
    Child first = StartProgram(screen, folders);
    ASSERT_NE(WaitForMainWindow(screen, first.Pid()), 0u) << folders.LogText();
    // Killed once the first replies went out, while the others are still on their way.
    ASSERT_TRUE(WaitUntil([&] { return !sink.Dumps().empty(); }, 180s)) << folders.LogText();
    first.Signal(SIGKILL);
    ASSERT_TRUE(first.WaitForExit(120s));
  }
  ASSERT_LT(RepliesByReader(sink).size(), static_cast<size_t>(kWaiting)) << "the pass ended before the kill";
  const size_t restartAt = folders.LogText().size();

  Child again = StartProgram(screen, folders);
  Window question = 0;
  ASSERT_TRUE(WaitUntil([&] { return (question = ProgramBox(screen, again.Pid())) != 0; }, 120s))
      << folders.LogText().substr(restartAt);
  // What the person sees before answering: the whole question, under nothing.
  ASSERT_TRUE(WaitUntil([&] { return !screen.IsCovered(question); }, 120s));
  ExpectSoundWindows(screen, again.Pid(), "question");
  if (GetParam() == Answer::kClickOnNo) {
    // No is the rightmost button, at the foot of the box.
    const WindowInfo box = screen.Info(question);
    screen.Click(question, box.rect.width - 30, box.rect.height - 22);
  } else {
    ASSERT_TRUE(screen.Activate(question));
    screen.Key("Return");
  }

  ASSERT_TRUE(WaitUntil([&] { return MainWindow(screen, again.Pid()) != 0 || !again.Running(); }, 120s));
  ASSERT_TRUE(again.Running()) << "the program ended after the question was answered";
  ExpectSoundWindows(screen, again.Pid(), "main-window");
  EXPECT_NE(folders.LogText().find("did not end cleanly", restartAt), std::string::npos);

  // The rest of the waiting messages are answered, and none twice.
  ASSERT_TRUE(WaitUntil([&] { return RepliesByReader(sink).size() == static_cast<size_t>(kWaiting); }, 300s))
      << RepliesByReader(sink).size() << " of " << kWaiting << " answered\n" << folders.LogText().substr(restartAt);
  ASSERT_TRUE(WaitUntil([&] {
    return folders.LogText().find("Processing finished.", restartAt) != std::string::npos;
  }, 300s)) << folders.LogText().substr(restartAt);
  // Each reader is answered by one reply. The one reply that the sink had taken when the
  // kill came, before the program could note it as sent, may go a second time: the same
  // message again, never a second answer.
  size_t copies = 0;
  for (const auto& [reader, ids] : RepliesByReader(sink)) {
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 1u) << reader << " was answered more than once";
    copies += ids.size();
  }
  EXPECT_LE(copies, static_cast<size_t>(kWaiting) + 1) << "replies were sent again beyond the one in flight";
  EXPECT_EQ(pop.MessageCount(), 0u);

  ExpectOrderlyEnd(again);
  EXPECT_EQ(folders.Setting("Execution", "WasShutDown"), "1");
}

INSTANTIATE_TEST_SUITE_P(Answers, KilledInAPass, ::testing::Values(Answer::kClickOnNo, Answer::kReturnForYes),
                         [](const ::testing::TestParamInfo<Answer>& answer) {
                           return answer.param == Answer::kClickOnNo ? "ClickOnNo" : "ReturnForYes";
                         });

// A start that waits on a question is ended by a termination signal: the repair question
// of a start after a kill, and the box of a second start that cannot reach the first
// (its activation socket gone).
TEST(AStartWaitingOnAQuestion, EndsOnATerminationSignal) {
  Desktop screen;
  ASSERT_TRUE(screen.Ready()) << screen.Log();
  ProgramFolders folders;
  SetUpWithoutAStartPass(folders);

  {
    Child first = StartProgram(screen, folders);
    ASSERT_NE(WaitForMainWindow(screen, first.Pid()), 0u) << folders.LogText();
    first.Signal(SIGKILL);
    ASSERT_TRUE(first.WaitForExit(120s));
  }
  {
    Child asking = StartProgram(screen, folders);
    ASSERT_TRUE(WaitUntil([&] { return ProgramBox(screen, asking.Pid()) != 0; }, 120s));
    ExpectSoundWindows(screen, asking.Pid(), "repair-question");
    asking.Signal(SIGTERM);
    EXPECT_TRUE(asking.WaitForExit(120s)) << "the repair question kept the program from ending";
  }

  Child running = StartProgram(screen, folders);
  // The repair question again when the start before did not shut down in order: No.
  ASSERT_TRUE(WaitUntil([&] { return MainWindow(screen, running.Pid()) != 0 || ProgramBox(screen, running.Pid()) != 0; },
                        120s));
  if (Window question = ProgramBox(screen, running.Pid())) {
    ASSERT_TRUE(screen.Activate(question));
    screen.Key("Escape");
  }
  ASSERT_TRUE(WaitUntil([&] { return MainWindow(screen, running.Pid()) != 0; }, 120s));
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(folders.DataFolder() / "instance.sock"); }, 120s));
  fs::remove(folders.DataFolder() / "instance.sock");
  Child second = StartProgram(screen, folders);
  ASSERT_TRUE(WaitUntil([&] { return ProgramBox(screen, second.Pid()) != 0; }, 120s))
      << "the second start showed no box";
  ExpectSoundWindows(screen, second.Pid(), "start-failed-box");
  second.Signal(SIGTERM);
  int status = -1;
  EXPECT_TRUE(second.WaitForExit(120s, &status)) << "the box kept the second start from ending";
  EXPECT_TRUE(running.Running());
}

}  // namespace
