/*
 * Runs senders whose Send is held back by a timed wait or a gate, and checks how jobs start, line
 * up, finish, fail and are stopped. Outcomes collects what the sender tells its listener, and the
 * test thread waits for a number of outcomes before comparing their order. A listener has to stay
 * alive until its last outcome is told. The remaining tests cover thread priority, creating
 * senders by name and the null sender's copying.
 */
#include "Quillora/Shared/SendDaemon/MessageSender.h"

#include <cerrno>
#include <condition_variable>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <limits>
#include <thread>

#include "Platform/ThreadLauncher.h"
#include "Quillora/Shared/SendDaemon/Configuration.h"
#include "Quillora/Shared/SendDaemon/NullMessageSender.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "HeldSender.h"
#include "JobOutcomes.h"
#include "SendDaemonTestSupport.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

namespace {

using namespace SendDaemon;
using namespace senddaemon_test;
using SenderTest = test_home::FolderPerTest;
using namespace std::chrono_literals;

// The calling thread's own nice value (setpriority addresses one thread by its id).
int ThreadNice() {
  // -1 is both a legal nice value and getpriority's error result; only errno, cleared beforehand,
  // can tell them apart.
  errno = 0;
  return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
}
bool SetThreadNice(int nice) {
  return ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), nice) == 0;
}

// Waits for a stop (at most `pause`) in every Send and records the thread's nice value.
class PausingSender : public CMessageSender {
 public:
  explicit PausingSender(std::chrono::milliseconds pause) : CMessageSender(true), m_pause(pause) {}
  // The thread has to end here, while m_pause and the overrides still exist. In the base
  // destructor they would already be gone under a running Send.
  ~PausingSender() override { StopThread(); }
  bool Send(CConfiguration*, const std::string&, const std::string&, const std::string&) override {
    nice = ThreadNice();
    // A stop within the pause makes Send return false, so the job counts as failed; a pause that
    // runs out makes it return true. With 50 ms and no stop the job is sent, with an hour and a
    // stop it fails.
    return !WaitForStopRequest(m_pause);
  }
  bool Disconnect() override { return true; }
  std::string GetName() const override { return "PausingSender"; }
  void LogInfo(const std::string&) override {}
  void LogError(const std::string&) override {}
  void LogWarning(const std::string&) override {}
  void LogVerbose(const std::string&) override {}
  void LogDebug(const std::string&) override {}
  // -100 lies outside the nice range of -20 to 19, so it means that no Send has run yet. Atomic
  // because the sender's thread writes it while the test polls it.
  std::atomic<int> nice{-100};

 private:
  std::chrono::milliseconds m_pause;
};

// Each Send waits (at most an hour, or until a stop) for its own Release.
using GatedSender = HeldSender;

// The listener is told before the sender stops being busy, so an outcome alone does not show that
// a new job will be accepted. Gives up silently after 10000 polls of 1 ms, so a test that depends
// on idleness has to check it.
void WaitUntilIdle(CMessageSender& sender) {
  for (int i = 0; i < 10000 && sender.IsBusy(); ++i) std::this_thread::sleep_for(1ms);
}

TEST_F(SenderTest, AJobKeepsTheSenderBusyUntilItsListenerHeardAndRefusesASecond) {
  PausingSender sender(50ms);
  Outcomes outcomes;
  EXPECT_FALSE(sender.IsBusy());
  // Before the first delivery the age is the largest double, which reads as longer ago than any
  // real delivery.
  EXPECT_EQ(sender.GetLastDelivery()->GetSecondsSince(), std::numeric_limits<double>::max());
  ASSERT_TRUE(sender.SendInSeparateThread(nullptr, "a@x", "b@x", "one.eml", &outcomes));
  EXPECT_TRUE(sender.IsBusy());
  // A refused job is not kept for later and tells the listener nothing; the caller learns of it
  // from the result and the error text.
  EXPECT_FALSE(sender.SendInSeparateThread(nullptr, "a@x", "b@x", "two.eml", &outcomes));
  EXPECT_EQ(GetLastErrorText(), "A message is already being sent");
  EXPECT_EQ(outcomes.WaitFor(1), std::vector<std::string>{"sent one.eml"});
  WaitUntilIdle(sender);
  EXPECT_FALSE(sender.IsBusy());
  const double since = sender.GetLastDelivery()->GetSecondsSince();
  EXPECT_LT(since, 60.0);
  // The age is measured at each call, so after a short sleep a second reading must be larger than
  // the first.
  std::this_thread::sleep_for(5ms);
  EXPECT_GT(sender.GetLastDelivery()->GetSecondsSince(), since);
}

TEST_F(SenderTest, AStopEndsALongWaitAtOnceIsStickyAndTheJobIsReportedFailed) {
  Outcomes outcomes;
  {
    PausingSender sender(std::chrono::hours(1));
    ASSERT_TRUE(sender.SendInSeparateThread(nullptr, "a@x", "b@x", "long.eml", &outcomes));
    while (sender.nice.load() == -100) std::this_thread::sleep_for(1ms);
    // Send has stored its nice value by now, so this stop meets a running job. The hour's wait
    // ends early and Send returns false.
    EXPECT_TRUE(sender.Stop());
    EXPECT_EQ(outcomes.WaitFor(1), std::vector<std::string>{"failed long.eml"});
    WaitUntilIdle(sender);
    // The thread has ended: a new job would never run, so it is refused.
    EXPECT_FALSE(sender.SendInSeparateThread(nullptr, "a@x", "b@x", "late.eml", &outcomes));
  }
  {
    // Stopped before its thread ever waited: nothing is lost and destruction is quick.
    PausingSender sender(std::chrono::hours(1));
    // The request is remembered: the wait below starts after the stop and still returns true at
    // once instead of lasting an hour.
    sender.Stop();
    EXPECT_TRUE(sender.WaitForStopRequest(std::chrono::hours(1)));
  }
  {
    // Destroyed in the middle of a long delivery: the destructor stops and joins it.
    PausingSender sender(std::chrono::hours(1));
    ASSERT_TRUE(sender.SendInSeparateThread(nullptr, "a@x", "b@x", "destroyed.eml", &outcomes));
  }
  // The list is shared with the first block, so this is its second entry after "failed long.eml";
  // the refused late.eml left none.
  EXPECT_EQ(outcomes.WaitFor(2).back(), "failed destroyed.eml");
}

TEST_F(SenderTest, OneJobWaitsInLineStartsRightAfterTheRunningOneAndAStopTellsItNotStarted) {
  // Declared before the sender and so destroyed after it: the sender's thread can still report
  // while the sender is being torn down.
  Outcomes outcomes;
  GatedSender sender;
  // An idle sender has no room in line. The first job must go through SendInSeparateThread, and
  // only then can another wait behind it.
  EXPECT_FALSE(sender.HasRoomInLine());
  EXPECT_FALSE(sender.LineUpSend(nullptr, "a@x", "b@x", "idle.eml", &outcomes)) << "nothing runs to line up behind";
  ASSERT_TRUE(sender.SendInSeparateThread(nullptr, "a@x", "b@x", "one.eml", &outcomes));
  EXPECT_TRUE(sender.HasRoomInLine());
  ASSERT_TRUE(sender.LineUpSend(nullptr, "a@x", "b@x", "two.eml", &outcomes));
  EXPECT_FALSE(sender.HasRoomInLine());
  EXPECT_FALSE(sender.LineUpSend(nullptr, "a@x", "b@x", "extra.eml", &outcomes)) << "one job in line at most";
  EXPECT_FALSE(sender.SendInSeparateThread(nullptr, "a@x", "b@x", "extra.eml", &outcomes));

  // The job in line starts without anyone handing it over, and the sender stays busy.
  sender.Release();
  EXPECT_EQ(outcomes.WaitFor(1), std::vector<std::string>{"sent one.eml"});
  // The outcome of one.eml arrives before two.eml enters Send, so the count is polled rather than
  // read once.
  for (int i = 0; i < 10000 && sender.started.load() < 2; ++i) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(sender.started.load(), 2);
  EXPECT_TRUE(sender.IsBusy());
  // two.eml left the line when it started, which frees the single place again.
  ASSERT_TRUE(sender.LineUpSend(nullptr, "a@x", "b@x", "three.eml", &outcomes));

  // A stop fails the running job and never starts the one in line.
  sender.Stop();
  EXPECT_EQ(outcomes.WaitFor(3), (std::vector<std::string>{"sent one.eml", "failed two.eml", "not started three.eml"}));
  WaitUntilIdle(sender);
  EXPECT_FALSE(sender.IsBusy());
  // Still 2: three.eml was reported without ever entering Send.
  EXPECT_EQ(sender.started.load(), 2);
  EXPECT_FALSE(sender.LineUpSend(nullptr, "a@x", "b@x", "late.eml", &outcomes));
}

TEST_F(SenderTest, SenderThreadsRunAtNormalPriorityWhenALoweredThreadStartsThem) {
  Platform::PrepareThreadLauncher();  // as the program does on its main thread
  const int normal = ThreadNice();
  int workerNice = 0;
  int senderNice = 0;
  // A thread of its own takes the lowered priority, so the test's thread keeps its own. On Linux a
  // new thread inherits the nice value of its creator, so a sender thread started directly from
  // here would show 19.
  std::thread worker([&] {
    ASSERT_TRUE(SetThreadNice(19));
    workerNice = ThreadNice();
    Outcomes outcomes;
    PausingSender sender(0ms);
    ASSERT_TRUE(sender.SendInSeparateThread(nullptr, "a@x", "b@x", "n.eml", &outcomes));
    // Send stores the nice value before its outcome is told, so after this wait the value can be
    // read.
    outcomes.WaitFor(1);
    senderNice = sender.nice.load();
  });
  worker.join();
  EXPECT_EQ(workerNice, 19);
  EXPECT_EQ(senderNice, normal);
}

TEST_F(SenderTest, TheRegistryCreatesByExactNameAndNeverReplacesARegistration) {
  CSenderFactory& factory = GetSenderFactory();
  // The caller owns the sender that the factory returns.
  std::unique_ptr<CMessageSender> made(factory.CreateSender("NullMessageSender"));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetName(), "NullMessageSender");
  EXPECT_EQ(factory.CreateSender("nullmessagesender"), nullptr);
  EXPECT_EQ(GetLastErrorText(), InvalidArgumentsErrorText("MessageSender", 326));
  // The creator offered here makes a sender with another name, so a replaced registration would
  // show in the GetName check at the end.
  EXPECT_FALSE(factory.RegisterSender("NullMessageSender", [] { return new PausingSender(0ms); }));
  EXPECT_EQ(GetLastErrorText(), InvalidArgumentsErrorText("MessageSender", 364));
  EXPECT_FALSE(factory.RegisterSender("NoCreator", nullptr));
  std::unique_ptr<CMessageSender> still(factory.CreateSender("NullMessageSender"));
  EXPECT_EQ(still->GetName(), "NullMessageSender");
}

TEST_F(SenderTest, TheNullSenderCopiesIntoItsTargetFolderAndLeavesTheSource) {
  const fs::path source = base_ / "queued" / "1.eml";
  WriteAll(source, MessageText("null"));
  CConfiguration config((base_ / "account.cfg").string());
  Outcomes outcomes;
  CNullMessageSender sender;
  ASSERT_TRUE(sender.SendInSeparateThread(&config, "a@x", "b@x", source.string(), &outcomes));
  EXPECT_EQ(outcomes.WaitFor(1), std::vector<std::string>{"failed " + source.string()}) << "no TargetFolder";

  ASSERT_TRUE(config.Set("TargetFolder", (base_ / "target").string()));
  // The failed outcome may arrive while the sender is still busy, and a job handed over then would
  // be refused.
  WaitUntilIdle(sender);
  ASSERT_TRUE(sender.SendInSeparateThread(&config, "a@x", "b@x", source.string(), &outcomes));
  EXPECT_EQ(outcomes.WaitFor(2).back(), "sent " + source.string());
  EXPECT_TRUE(fs::exists(source));
  std::vector<fs::path> copies;
  for (const auto& entry : fs::directory_iterator(base_ / "target")) copies.push_back(entry.path());
  ASSERT_EQ(copies.size(), 1u);
  // The copy gets a name of its own, so the test finds it by listing the folder and compares the
  // contents.
  EXPECT_NE(copies[0].filename(), source.filename());
  EXPECT_EQ(ReadAll(copies[0]), MessageText("null"));
}

TEST_F(SenderTest, AfterADeliveryThreeJobsWaitInLineTheIdleEventComesWhenItRunsLowAndAFailureShrinksIt) {
  Outcomes outcomes;
  // Manual reset keeps the event signalled until Reset, so it can be inspected at leisure after a
  // job has started. Like the listener, it is declared before the sender in order to outlive it.
  Platform::Event idle(Platform::EventReset::Manual);
  HeldSender sender;
  sender.SetIdleEvent(&idle);
  // The fifth job to start fails, which is 5.eml here, as the jobs run in the order they were
  // handed over.
  sender.failing = 5;
  const auto lineUp = [&](const std::string& file) {
    return sender.LineUpSend(nullptr, "a@x", "b@x", file, &outcomes);
  };
  ASSERT_TRUE(sender.SendInSeparateThread(nullptr, "a@x", "b@x", "1.eml", &outcomes));
  ASSERT_TRUE(lineUp("2.eml"));
  EXPECT_FALSE(lineUp("x.eml")) << "one in line while nothing was delivered";
  sender.Release();
  // 1.eml is delivered and 2.eml is running, so the line now takes three jobs instead of one.
  sender.WaitUntilStarted(2);

  // Delivering: three jobs wait in line, no more.
  for (const char* file : {"3.eml", "4.eml", "5.eml"}) ASSERT_TRUE(lineUp(file)) << file;
  EXPECT_EQ(sender.GetLineLength(), 3u);
  EXPECT_FALSE(sender.HasRoomInLine());
  EXPECT_FALSE(lineUp("x.eml"));
  // Each job starts by itself; the idle event is set (before the job starts) only once
  // a single job is left in line.
  idle.Reset();
  // Ends 2.eml and starts 3.eml, which leaves 4.eml and 5.eml in line: there is room for one more,
  // but the line is not yet low enough for the event.
  sender.Release();
  sender.WaitUntilStarted(3);
  EXPECT_FALSE(idle.IsSignalled()) << "two jobs still in line";
  EXPECT_TRUE(sender.HasRoomInLine());
  sender.Release();
  sender.WaitUntilStarted(4);
  EXPECT_TRUE(idle.IsSignalled()) << "one job left in line";

  // Job 5 fails: the line is back to one job.
  sender.Release();
  // 4.eml was delivered and 5.eml now runs with an empty line. The limit is still three, so both
  // 6.eml and 7.eml fit before the failure.
  sender.WaitUntilStarted(5);
  ASSERT_TRUE(lineUp("6.eml"));
  ASSERT_TRUE(lineUp("7.eml"));
  sender.Release();
  sender.WaitUntilStarted(6);
  // 6.eml has started and 7.eml waits. That one job fills the shortened line, so x.eml is refused.
  EXPECT_EQ(sender.GetLineLength(), 1u);
  EXPECT_FALSE(lineUp("x.eml")) << "after a failure one job in line again";

  // A stop fails the running job and tells every job in line that it never started.
  sender.Release();
  // The delivery of 6.eml raised the limit again, so 8.eml and 9.eml can both wait behind 7.eml.
  sender.WaitUntilStarted(7);
  ASSERT_TRUE(lineUp("8.eml"));
  ASSERT_TRUE(lineUp("9.eml"));
  sender.Stop();
  // Nine accepted files give nine outcomes in the order they were handed over; the refused x.eml
  // never appears.
  EXPECT_EQ(outcomes.WaitFor(9), (std::vector<std::string>{"sent 1.eml", "sent 2.eml", "sent 3.eml", "sent 4.eml",
                                                           "failed 5.eml", "sent 6.eml", "failed 7.eml",
                                                           "not started 8.eml", "not started 9.eml"}));
  WaitUntilIdle(sender);
  EXPECT_EQ(sender.started.load(), 7);
}

}  // namespace
