// The worker thread: cycles and their status, stop and exit within bounds (also during a
// pass), the pause after a failed pass and none after one that met the window's edit,
// exceptions that reach the cycle, priority, and while the settings file cannot be
// written, the user's requests, a pass whose end cannot be recorded and a send-only
// request that cannot be cleared.
#include "Quillora/engine/worker/WorkerThread.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "Platform/ThreadLauncher.h"
#include "Platform/ThreadPriority.h"
#include "Quillora/Shared/Utility/Validation.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/engine/worker/ProcessControl.h"
#include "Quillora/engine/worker/ServerStatus.h"
#include "Quillora/Shared/Utility/WaitDialog.h"
#include "tests/Quillora/Shared/Utility/FileSizeLimit.h"
#include "tests/Quillora/engine/worker/EngineFixture.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// How long a stop or an exit may take here. The worker runs at idle priority, so on a
// loaded machine it gets the processor last: the bound catches a worker that never
// answers, not a slow one.
constexpr auto kAnswerLimit = 30s;

class WorkerTest : public engine_test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    SetEngineClock(nullptr);  // the worker runs in real time
    SetWorkerTimings({5ms, 10, 60s});
  }
  void TearDown() override {
    EndWorkerThread();
    SetWorkerTimings({});
    SetWorkerHooks({});
    EngineTest::TearDown();
  }

  // Collects posts until one satisfies done or the time is up; the posts are looked at
  // at least once, however late this thread runs.
  template <class Done>
  bool WaitFor(Done done, std::chrono::milliseconds limit = 60000ms) {
    const auto end = Clock::now() + limit;
    while (true) {
      for (const Platform::StatusPost& post : sink_.TakeAll()) seen_.push_back(post.code);
      if (done()) return true;
      if (Clock::now() >= end) return false;
      std::this_thread::sleep_for(1ms);
    }
  }
  int CountSeen(ServerStatus code) {
    return static_cast<int>(std::count(seen_.begin(), seen_.end(), static_cast<int>(code)));
  }
  // The next case of a table after a worker that ended: no exit asked, nothing seen or
  // called yet, an empty event log.
  void StartCase() {
    SetExitRequested(false);
    seen_.clear();
    script_.calls.clear();
    std::filesystem::remove(GetEventLogPath());
  }
  // How often the passes called the step ("receive" once per full pass, "send" once per
  // pass of either kind).
  int CountCalls(const std::string& step) {
    const std::vector<std::string> calls = script_.Calls();
    return static_cast<int>(std::count(calls.begin(), calls.end(), step));
  }

  std::vector<int> seen_;
};

// The file's immutable attribute (chattr +i) while the object lives: the file can be
// neither written nor replaced, not even by root, while its folder stays writable.
// Set() is false, and Failure() says why, where the file system or the process's rights
// do not allow it.
class ImmutableFile {
 public:
  explicit ImmutableFile(const std::string& path) : path_(path) { Change(true); }
  ~ImmutableFile() { Lift(); }
  ImmutableFile(const ImmutableFile&) = delete;
  ImmutableFile& operator=(const ImmutableFile&) = delete;

  bool Set() const { return set_; }
  const std::string& Failure() const { return failure_; }
  void Lift() {
    if (set_) Change(false);
  }

 private:
  void Change(bool immutable) {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    if (fd < 0 || ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
      failure_ = "cannot read the attributes of " + path_ + ": " + std::strerror(errno);
    } else {
      flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0)
        set_ = immutable;
      else
        failure_ = "cannot change the immutable attribute of " + path_ + ": " + std::strerror(errno);
    }
    if (fd >= 0) ::close(fd);
  }

  std::string path_;
  bool set_ = false;
  std::string failure_;
};

// The settings file made to refuse every write while its folder stays writable, in one
// of two ways, while the object lives: a file size limit below its size (the file is
// padded past it first), or its immutable attribute. Set() is false, and Failure() says
// why, where the way cannot be had here.
struct UnwritableSettingsWay {
  const char* name;
  const char* reason;  // the platform's text in the error lines
};
constexpr UnwritableSettingsWay kUnwritableSettingsWays[] = {
    {"file size limit", "The file size exceeds the limit allowed and cannot be saved."},
    {"immutable", "Access is denied."},
};

class UnwritableSettings {
 public:
  explicit UnwritableSettings(const UnwritableSettingsWay& way) {
    WriteStringSetting(std::string(64 * 1024, 'p'), "Test", "Padding");
    if (std::string(way.name) == "immutable") {
      immutable_ = std::make_unique<ImmutableFile>(GetSettingsFilePath());
    } else {
      limit_ = std::make_unique<file_limits::FileSizeLimit>(16 * 1024);
    }
  }
  bool Set() const { return immutable_ ? immutable_->Set() : limit_->Set(); }
  std::string Failure() const { return immutable_ ? immutable_->Failure() : "the file size limit cannot be set"; }
  void Lift() {
    if (immutable_) immutable_->Lift();
    if (limit_) limit_->Lift();
  }

 private:
  std::unique_ptr<ImmutableFile> immutable_;
  std::unique_ptr<file_limits::FileSizeLimit> limit_;
};

TEST_F(WorkerTest, ADuePassRunsThenTheWorkerIdlesAndStopsWhenAsked) {
  WriteIntSetting(0, "Service", "LastCompleted");
  ASSERT_TRUE(StartWorkerThread());
  EXPECT_FALSE(StartWorkerThread());  // one worker only
  ASSERT_TRUE(WaitFor([&] { return CountSeen(ServerStatus::Idle) >= 3; }));
  // One pass (the schedule is served), then idle cycles.
  EXPECT_EQ(std::vector<int>(seen_.begin(), seen_.begin() + 8), (std::vector<int>{1, 2, 3, 14, 5, 4, 6, 7}));
  EXPECT_EQ(CountSeen(ServerStatus::Finished), 1);
  StopProcessingAndWait(false);
  ASSERT_TRUE(WaitFor([&] { return CountSeen(ServerStatus::Inactive) >= 1; }));
  const auto start = Clock::now();
  EXPECT_EQ(EndWorkerThread(), 0u);
  EXPECT_LT(Clock::now() - start, kAnswerLimit);
  WaitFor([] { return true; });  // the thread has ended: everything it posted is there
  EXPECT_EQ(seen_.back(), static_cast<int>(ServerStatus::Stopped));
}

TEST_F(WorkerTest, StopAndExitDuringAPassReturnWithinBounds) {
  for (bool exit : {false, true}) {
    SCOPED_TRACE(exit ? "exit" : "stop");
    SetServerStopRequested(false);
    SetExitRequested(false);
    seen_.clear();
    WriteIntSetting(0, "Service", "LastCompleted");
    std::atomic<bool> receiving{false};
    script_.receive = [&] {
      receiving = true;
      while (!IsStopRequested()) std::this_thread::sleep_for(1ms);  // a long download
      return 0;
    };
    ASSERT_TRUE(StartWorkerThread());
    ASSERT_TRUE(WaitFor([&] { return receiving.load(); }));
    const auto start = Clock::now();
    if (exit) {
      EXPECT_EQ(EndWorkerThread(), 0u);
    } else {
      StopProcessingAndWait(true);
      EXPECT_EQ(IsProcessingInProgress(), 0);
      EXPECT_EQ(GetWaitDialogState().nesting, 0);
    }
    EXPECT_LT(Clock::now() - start, kAnswerLimit);
    ASSERT_TRUE(WaitFor([&] { return CountSeen(exit ? ServerStatus::Stopped : ServerStatus::Inactive) >= 1; }));
    // The stopped pass finished normally.
    EXPECT_EQ(CountSeen(ServerStatus::Finished), 1);
    EXPECT_EQ(CountSeen(ServerStatus::FinishedWithErrors), 0);
    EndWorkerThread();
  }
}

TEST_F(WorkerTest, AFailedPassIsNotRetriedAtOnceButSendReceiveRetriesIt) {
  WriteIntSetting(0, "Service", "LastCompleted");
  std::atomic<int> passes{0};
  script_.receive = [&]() -> int {
    ++passes;
    throw CVekException("server unreachable");
  };
  ASSERT_TRUE(StartWorkerThread());
  ASSERT_TRUE(WaitFor([&] { return CountSeen(ServerStatus::Idle) >= 6; }));
  EXPECT_EQ(passes.load(), 1);  // several due cycles, one pass
  EXPECT_EQ(CountSeen(ServerStatus::FinishedWithErrors), 1);
  RequestProcessingNow(0);
  ASSERT_TRUE(WaitFor([&] { return CountSeen(ServerStatus::FinishedWithErrors) >= 2; }));
  EXPECT_EQ(passes.load(), 2);
}

// The window's edit ends the rules step of a pass, which is no failure: when the schedule
// comes due again, the next pass runs at once instead of after the pause of a failure.
TEST_F(WorkerTest, APassThatMetTheWindowsEditIsNotFollowedByThePauseOfAFailure) {
  // A table file, which every worker heeds whoever opened it.
  struct SharedTable : IValidation {
    SharedTable() { RegisterValidation(this); }
    ~SharedTable() override { UnregisterValidation(this); }
    void Reload() override {}
    bool IsThreadBound() const override { return false; }
  } table;
  WriteIntSetting(0, "Service", "LastCompleted");
  std::atomic<int> passes{0};
  script_.applyRules = [&]() -> int {
    if (++passes == 1) {
      std::thread([] { InvalidateAll(); }).join();
      throw CVekException("The database has been modified by another application.");
    }
    return 1;
  };
  ASSERT_TRUE(StartWorkerThread());
  ASSERT_TRUE(WaitFor([&] { return CountSeen(ServerStatus::Finished) >= 1; }));
  EXPECT_EQ(CountSeen(ServerStatus::FinishedWithErrors), 0);
  // The schedule comes due again (as at its next time), not through Send/receive, which
  // would lift a pause as well.
  WriteIntSetting(0, "Service", "LastCompleted");
  EXPECT_TRUE(WaitFor([&] { return CountSeen(ServerStatus::Finished) >= 2; }, 30000ms))
      << "the next pass was held back";
  EXPECT_EQ(passes.load(), 2);
}

TEST_F(WorkerTest, AnExceptionFromThePreparationIsLoggedAndTheWorkerGoesOn) {
  WriteIntSetting(0, "Service", "LastCompleted");
  script_.getInAccounts = [] { throw CVekException("accounts unreadable"); };
  ASSERT_TRUE(StartWorkerThread());
  ASSERT_TRUE(WaitFor([&] { return CountSeen(ServerStatus::Idle) >= 2; }));
  EXPECT_EQ(CountInLog("[FATAL]       Aborting: accounts unreadable"), 1) << LogText();
  EXPECT_EQ(IsProcessingInProgress(), 0);
  const auto start = Clock::now();
  StopProcessingAndWait(false);  // returns: the flag is not left raised
  EXPECT_LT(Clock::now() - start, kAnswerLimit);
}

TEST_F(WorkerTest, SendOnceIsServedWhileStoppedAndTheServerStaysStopped) {
  WriteIntSetting(0, "Service", "LastCompleted");
  WriteIntSetting(0, "Execution", "AutostartService");  // starts stopped
  ASSERT_TRUE(StartWorkerThread());
  ASSERT_TRUE(WaitFor([&] { return CountSeen(ServerStatus::Inactive) >= 2; }));
  EXPECT_TRUE(script_.Calls().empty());  // a stopped server does not consult the schedule
  RequestProcessingNow(1);
  ASSERT_TRUE(WaitFor([&] { return CountSeen(ServerStatus::Finished) >= 1 && CountSeen(ServerStatus::Inactive) >= 3; }));
  EXPECT_EQ(script_.Calls(), (std::vector<std::string>{"rules", "send"}));
  EXPECT_EQ(IsInactive(), 1);
  EXPECT_EQ(GetSendOnce(), 0);
}

TEST_F(WorkerTest, TheWorkerRunsAtIdlePriorityAndCallsItsHooks) {
  WriteIntSetting(0, "Service", "LastCompleted");
  std::atomic<int> nice{-100};
  std::atomic<int> senderNice{-100};
  std::atomic<int> opened{0};
  std::atomic<int> cleared{0};
  SetWorkerHooks({[&] { ++opened; }, [&] { ++cleared; }});
  script_.receive = [&] {
    nice = Platform::GetCurrentThreadNice();
    // A thread started for sending comes from the launcher, so it runs at normal priority
    // whether or not this process may raise a lowered priority again.
    Platform::StartLauncherThread([&] { senderNice = Platform::GetCurrentThreadNice(); }).join();
    return 1;
  };
  Platform::PrepareThreadLauncher();  // as the program does on its main thread
  ASSERT_TRUE(StartWorkerThread());
  ASSERT_TRUE(WaitFor([&] { return CountSeen(ServerStatus::Idle) >= 3; }));
  EXPECT_EQ(nice.load(), Platform::kIdleNice);
  EXPECT_EQ(senderNice.load(), Platform::kNormalNice);
  EXPECT_EQ(opened.load(), 1);
  EXPECT_GE(cleared.load(), 3);
  EXPECT_EQ(Platform::GetCurrentThreadNice(), 0);  // this thread is untouched
}

// Send/receive, and the send-only pass of the SMTP test, while the settings file cannot be
// written (its disk full; here a file size limit below its size): the requests' writes
// (LastCompleted := 0, SendOnce := 1) are refused, and each pass starts all the same (and
// ends with errors, as its end cannot be recorded either).
TEST_F(WorkerTest, TheUsersRequestsStartTheirPassesWhenTheSettingsCannotBeWritten) {
  // The test's clock, with the pass of 10:00 completed: the schedule asks for nothing.
  SetEngineClock(&engine_test::TestClock);
  WriteIntSetting(static_cast<int32_t>(engine_test::g_now), "Service", "LastCompleted");
  WriteStringSetting(std::string(64 * 1024, 'p'), "Test", "Padding");
  ASSERT_TRUE(StartWorkerThread());
  ASSERT_TRUE(WaitFor([&] { return CountSeen(ServerStatus::Idle) >= 2; }));
  EXPECT_TRUE(script_.Calls().empty());

  file_limits::FileSizeLimit limit(16 * 1024);
  ASSERT_TRUE(limit.Set());
  RequestProcessingNow(0);
  EXPECT_EQ(LastCompleted(), static_cast<int>(engine_test::g_now)) << "the write was not refused";
  ASSERT_TRUE(WaitFor([&] { return CountSeen(ServerStatus::FinishedWithErrors) >= 1; }));
  RequestProcessingNow(1);
  EXPECT_EQ(GetSendOnce(), 0) << "the write was not refused";
  ASSERT_TRUE(WaitFor([&] { return CountSeen(ServerStatus::FinishedWithErrors) >= 2; }));
  EXPECT_EQ(script_.Calls(),
            (std::vector<std::string>{"receive", "rules", "followup", "cleanup", "send", "rules", "send"}));
}

// A pass is due, and the settings file refuses to be replaced while the data folder stays
// writable (a file size limit below its size; its immutable attribute): the pass's end
// cannot be recorded, so the schedule would find the same pass due at every cycle. The
// pass ends with errors and one error line that names the file and the reason, and the
// worker waits as after any failed pass (here an hour, far beyond the cycles the test
// watches) instead of starting it again a second later. Once the file can be written,
// Send/receive finishes a pass, and the schedule then asks for none.
TEST_F(WorkerTest, APassWhoseEndTheSettingsFileRefusesFailsAndTheWorkerWaits) {
  SetWorkerTimings({5ms, 10, std::chrono::hours(1)});
  SetEngineClock(&engine_test::TestClock);
  for (const auto& c : kUnwritableSettingsWays) {
    SCOPED_TRACE(c.name);
    StartCase();
    // The pass of 10:00 is due: the last one completed a day earlier.
    WriteIntSetting(static_cast<int32_t>(engine_test::g_now - 86400), "Service", "LastCompleted");
    UnwritableSettings unwritable(c);
    if (!unwritable.Set()) GTEST_SKIP() << unwritable.Failure();
    const auto passes = [&] { return CountCalls("receive"); };

    ASSERT_TRUE(StartWorkerThread());
    ASSERT_TRUE(WaitFor([&] { return CountSeen(ServerStatus::Idle) >= 6; }));
    EXPECT_EQ(passes(), 1) << "the pass was started again at once";
    EXPECT_EQ(CountSeen(ServerStatus::FinishedWithErrors), 1);
    EXPECT_EQ(CountSeen(ServerStatus::Finished), 0);
    EXPECT_EQ(CountInLog("[ERROR]"), 1) << LogText();
    EXPECT_EQ(CountInLog("[ERROR]       The end of the pass cannot be recorded in the settings file \"" +
                         GetSettingsFilePath() + "\": " + c.reason),
              1)
        << LogText();
    EXPECT_EQ(CountInLog("Processing finished. One or more errors or user abort."), 1) << LogText();
    EXPECT_EQ(LastCompleted(), static_cast<int>(engine_test::g_now - 86400));

    unwritable.Lift();
    RequestProcessingNow(0);
    ASSERT_TRUE(WaitFor([&] { return CountSeen(ServerStatus::Finished) >= 1; }));
    const int idle = CountSeen(ServerStatus::Idle);
    ASSERT_TRUE(WaitFor([&] { return CountSeen(ServerStatus::Idle) >= idle + 5; }));
    EXPECT_EQ(passes(), 2);
    EXPECT_EQ(LastCompleted(), static_cast<int>(engine_test::g_now));
    EndWorkerThread();
  }
}

// The settings ask for a send-only pass ([Service] SendOnce = 1, as the SMTP test of the
// Mail Servers page leaves it, or a run that ended before its pass) and the file then
// refuses every write: the pass cannot clear the request, which would start it again at
// every cycle. It runs once and ends with errors, with one error line that names the file
// and the reason, and no other pass follows; the user's next request runs one more. Once
// the file can be written, the served value is cleared without a pass, and a value set
// after that is a new request, which runs its pass.
TEST_F(WorkerTest, ASendOnlyRequestTheSettingsFileKeepsRunsOnceAndEndsWithErrors) {
  SetEngineClock(&engine_test::TestClock);
  for (const auto& c : kUnwritableSettingsWays) {
    SCOPED_TRACE(c.name);
    StartCase();
    // The pass of 10:00 completed: the schedule asks for nothing.
    WriteIntSetting(static_cast<int32_t>(engine_test::g_now), "Service", "LastCompleted");
    WriteIntSetting(1, "Service", "SendOnce");
    UnwritableSettings unwritable(c);
    if (!unwritable.Set()) GTEST_SKIP() << unwritable.Failure();
    const auto passes = [&] { return CountCalls("send"); };
    const std::string line = "[ERROR]       The request of a send-only pass cannot be cleared in the settings file \"" +
                             GetSettingsFilePath() + "\": " + c.reason;

    ASSERT_TRUE(StartWorkerThread());
    ASSERT_TRUE(WaitFor([&] { return CountSeen(ServerStatus::Idle) >= 6; }));
    EXPECT_EQ(passes(), 1) << "the send-only pass was started again";
    EXPECT_EQ(CountSeen(ServerStatus::FinishedWithErrors), 1);
    EXPECT_EQ(CountSeen(ServerStatus::Finished), 0);
    EXPECT_EQ(CountInLog("[ERROR]"), 1) << LogText();
    EXPECT_EQ(CountInLog(line), 1) << LogText();
    EXPECT_EQ(CountInLog("Processing finished. One or more errors or user abort."), 1) << LogText();
    EXPECT_EQ(GetSendOnce(), 1) << "the write was not refused";

    RequestProcessingNow(1);
    ASSERT_TRUE(WaitFor([&] { return CountSeen(ServerStatus::FinishedWithErrors) >= 2; }));
    int idle = CountSeen(ServerStatus::Idle);
    ASSERT_TRUE(WaitFor([&] { return CountSeen(ServerStatus::Idle) >= idle + 5; }));
    EXPECT_EQ(passes(), 2);
    EXPECT_EQ(CountInLog(line), 2) << LogText();

    unwritable.Lift();
    ASSERT_TRUE(WaitFor([&] { return GetSendOnce() == 0; })) << "the served value was never cleared";
    idle = CountSeen(ServerStatus::Idle);
    ASSERT_TRUE(WaitFor([&] { return CountSeen(ServerStatus::Idle) >= idle + 3; }));
    EXPECT_EQ(passes(), 2);
    WriteIntSetting(1, "Service", "SendOnce");
    ASSERT_TRUE(WaitFor([&] { return CountSeen(ServerStatus::Finished) >= 1; }));
    EXPECT_EQ(passes(), 3);
    EXPECT_EQ(GetSendOnce(), 0);
    EXPECT_EQ(CountInLog("[ERROR]"), 2) << LogText();
    EndWorkerThread();
  }
}

}  // namespace
