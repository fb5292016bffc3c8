// The window's thread and the processing thread use one autoresponders' table. Whichever
// of them opens it first, a change made on one is seen by the other at its next use, and
// neither is refused for good: whole passes on a registered worker thread against dovecot
// and smtp-sink on loopback, with the test's main thread in the window's place, editing
// between the passes and while they run. ctest runs every test in a process of its own,
// so which thread opens the table first is each test's own choice.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <regex>
#include <thread>

#include "Platform/ThreadIdentity.h"
#include "Quillora/Shared/Utility/Validation.h"
#include "Quillora/engine/worker/ProcessingPass.h"
#include "tests/Quillora/engine/pass/PassWorld.h"
#include "tests/Quillora/engine/send/SendTestSupport.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

namespace pass_world {
namespace {

// A thread that registers itself as the worker, as the processing thread does, and then
// runs the jobs it is given in order.
class Worker {
 public:
  Worker() : thread_([this] { Loop(); }) {}
  ~Worker() {
    Post({});
    thread_.join();
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  void Post(std::function<void()> job) {
    std::lock_guard<std::mutex> guard(lock_);
    jobs_.push_back(std::move(job));
    changed_.notify_all();
  }
  void WaitIdle() {
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait(guard, [this] { return jobs_.empty() && !busy_; });
  }
  void Run(std::function<void()> job) {
    Post(std::move(job));
    WaitIdle();
  }
  Platform::ThreadKey Key() {
    Platform::ThreadKey key = 0;
    Run([&] { key = Platform::CurrentThreadKey(); });
    return key;
  }

 private:
  void Loop() {
    RegisterWorkerThread();
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait(guard, [this] { return !jobs_.empty(); });
        job = std::move(jobs_.front());
        jobs_.pop_front();
        if (!job) return;
        busy_ = true;
      }
      try {
        job();
      } catch (const CException& e) {
        ADD_FAILURE() << "the worker's job threw: " << e.GetErrorMessage();
      } catch (...) {
        ADD_FAILURE() << "the worker's job threw";
      }
      std::lock_guard<std::mutex> guard(lock_);
      busy_ = false;
      changed_.notify_all();
    }
  }

  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> jobs_;
  bool busy_ = false;
  std::thread thread_;  // last: it starts once the rest is made
};

std::string Reply(const std::string& subject) {
  return "From: \"Price Desk\" <info@example.com>\nSubject: " + subject +
         "\nContent-Type: text/plain\n\nPrices inside.\n";
}

class SharedTablesTest : public ::testing::Test {
 protected:
  void SetUp() override { test_home::Root(); }
  void TearDown() override {
    worker_.reset();
    world_.reset();
  }
  // The world is made on the thread that should open the autoresponders' table first.
  void MakeWorld(bool onWorker) {
    if (onWorker)
      worker_->Run([this] { world_ = std::make_unique<PassWorld>(); });
    else
      world_ = std::make_unique<PassWorld>();
    ASSERT_TRUE(world_->Ready()) << world_->ServerLogs();
    WriteIntSetting(2, "Execution", "DebugMode");
    const Platform::ThreadKey opener = onWorker ? worker_->Key() : Platform::CurrentThreadKey();
    if (GetMailingLists().GetTable().GetOwnerThread() != opener)
      GTEST_SKIP() << "an earlier test of this process opened the table; run this test alone, as ctest does";
  }

  PassOutcome PassOnWorker() {
    PassOutcome outcome = PassOutcome::FinishedWithErrors;
    worker_->Run([&] { outcome = RunProcessingPass(false); });
    return outcome;
  }
  // The subjects of what reached the relay, sorted.
  std::vector<std::string> DeliveredSubjects() const {
    std::vector<std::string> subjects;
    const std::regex subject("(^|\n)Subject: ([^\r\n]*)");
    for (const fs::path& dump : world_->Sink().Dumps()) {
      const std::string message = ReadFile(dump);
      std::smatch found;
      subjects.push_back(std::regex_search(message, found, subject) ? found[2].str() : "(none)");
    }
    std::sort(subjects.begin(), subjects.end());
    return subjects;
  }
  static std::string Log() { return ReadFile(GetEventLogPath()); }
  static bool LogHas(const std::string& text) { return Log().find(text) != std::string::npos; }

  // What the window does: the response page saves a new reply text (its writer marks the
  // tables changed), the general page renames the autoresponder under the table lock,
  // and the list of autoresponders is read again.
  static void EditAsTheWindow(CMailingList& list, const std::string& subject, const std::string& name) {
    CRule rule;
    ASSERT_TRUE(LoadAutoReplyRule(list, rule));
    rule.GetReplyMessage().Parse(Reply(subject));
    ASSERT_TRUE(SaveAutoReplySettings(rule, list));
    {
      Platform::NamedMutexLock lock(list.GetMutex());
      InvalidateAll();
      list.SetName(name);
    }
    CMailingLists& lists = GetMailingLists();
    std::vector<std::string> names;
    for (int row = 0; row < lists.GetCount(); ++row) {
      CMailingList shown = lists.GetAt(row);
      if (!shown.IsDeleted()) names.push_back(shown.GetName());
    }
    EXPECT_EQ(names, std::vector<std::string>{name});
  }

  // Edits between passes: each pass answers with what the window saved last, and the
  // window reads what the passes recorded.
  void EditBetweenPasses() {
    CMailingList list = PassWorld::NewSimpleReplier("Prices", Reply("First prices"));
    world_->Pop().Deliver("1", IncomingMessage("joe@example.org", "Prices please", "Send them.\n"));
    ASSERT_EQ(PassOnWorker(), PassOutcome::Finished) << Log();
    EXPECT_EQ(DeliveredSubjects(), std::vector<std::string>{"First prices"}) << Log();

    EditAsTheWindow(list, "Second prices", "Price Desk");
    world_->Pop().Deliver("2", IncomingMessage("ann@example.org", "Prices please", "Send them.\n"));
    ASSERT_EQ(PassOnWorker(), PassOutcome::Finished) << Log();
    EXPECT_EQ(DeliveredSubjects(), (std::vector<std::string>{"First prices", "Second prices"})) << Log();
    EXPECT_TRUE(LogHas("matched the rule \"Auto-Reply Rule\" of the autoresponder \"Price Desk\"")) << Log();

    // The window sees the worker's records, and a pass with nothing to do still finishes.
    EXPECT_EQ(send_test::ActivityOf(list), (std::vector<std::string>{"joe@example.org | Response Message | 4",
                                                                      "ann@example.org | Response Message | 4"}));
    EditAsTheWindow(list, "Third prices", "Prices");
    ASSERT_EQ(PassOnWorker(), PassOutcome::Finished) << Log();
    EXPECT_FALSE(LogHas("modified by another application")) << Log();
    EXPECT_FALSE(LogHas("[FATAL]")) << Log();
  }

  std::unique_ptr<Worker> worker_ = std::make_unique<Worker>();
  std::unique_ptr<PassWorld> world_;
};

TEST_F(SharedTablesTest, TheWindowOpensTheTableFirstAndEditsBetweenPasses) {
  MakeWorld(false);
  if (IsSkipped()) return;
  EditBetweenPasses();
}

TEST_F(SharedTablesTest, TheWorkerOpensTheTableFirstAndTheWindowEditsBetweenPasses) {
  MakeWorld(true);
  if (IsSkipped()) return;
  EditBetweenPasses();
}

// The window edits while passes run one after another. A pass whose rules step meets a
// change ends it as changed data (an information line, no error); none throws, none
// leaves a fatal line, and once the window stops, the next pass answers with the last
// text saved.
TEST_F(SharedTablesTest, TheWindowEditsWhilePassesRun) {
  MakeWorld(false);
  if (IsSkipped()) return;
  CMailingList list = PassWorld::NewSimpleReplier("Prices", Reply("Prices 0"));
  std::atomic<bool> editing{true};
  std::atomic<int> passes{0};
  std::function<void()> passAgain = [&] {
    RunProcessingPass(false);
    ++passes;
    passes.notify_all();
    if (editing) worker_->Post(passAgain);
  };
  worker_->Post(passAgain);
  // Every edit also delivers a message, so the window is held to two edits for each pass
  // that ends: left to run free it delivers faster than a slowed build can download, and
  // each pass then has more to fetch than the one before.
  for (int edit = 1; edit <= 12 || passes < 6; ++edit) {
    for (int seen = passes; seen < (edit - 1) / 2; seen = passes) passes.wait(seen);
    world_->Pop().Deliver(std::to_string(edit), IncomingMessage("joe@example.org", "Prices please", "Now.\n"));
    EditAsTheWindow(list, "Prices " + std::to_string(edit), "Desk " + std::to_string(edit));
    if (HasFailure()) break;
  }
  editing = false;
  worker_->WaitIdle();

  EditAsTheWindow(list, "Last prices", "Prices");
  world_->Pop().Deliver("last", IncomingMessage("ann@example.org", "Prices please", "Now.\n"));
  const size_t before = world_->Sink().Dumps().size();
  ASSERT_EQ(PassOnWorker(), PassOutcome::Finished) << Log();
  EXPECT_EQ(world_->Pop().MessageCount(), 0u);
  const std::vector<std::string> subjects = DeliveredSubjects();
  EXPECT_GT(subjects.size(), before);
  EXPECT_NE(std::find(subjects.begin(), subjects.end(), "Last prices"), subjects.end()) << Log();
  EXPECT_FALSE(LogHas("[FATAL]")) << Log();
  EXPECT_FALSE(LogHas("[ERROR]")) << Log();
}

}  // namespace
}  // namespace pass_world
