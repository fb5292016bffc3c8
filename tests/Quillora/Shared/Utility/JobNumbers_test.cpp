#include "Quillora/Shared/Utility/JobNumbers.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

namespace {

// A thread that runs steps on request, so one test can act as several threads in order.
class Worker {
 public:
  Worker() : thread_([this] { Loop(); }) {}
  ~Worker() {
    Run({});
    thread_.join();
  }
  // Runs fn on the worker and waits for it; an empty fn ends the worker.
  void Run(std::function<void()> fn) {
    std::unique_lock<std::mutex> lock(mutex_);
    job_ = std::move(fn);
    hasJob_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !hasJob_; });
  }
  std::string Number() {
    std::string number;
    Run([&] {
      if (!GetThreadJobNumbers().GetJobNumber(number)) number = "none";
    });
    return number;
  }
  std::string Assign() {
    Run([] { GetThreadJobNumbers().AssignJobNumber(); });
    return Number();
  }
  bool Release() {
    bool released = false;
    Run([&] { released = GetThreadJobNumbers().ReleaseJobNumber(); });
    return released;
  }

 private:
  void Loop() {
    for (;;) {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return hasJob_; });
      std::function<void()> job = std::move(job_);
      const bool stop = !job;
      if (job) job();
      hasJob_ = false;
      changed_.notify_all();
      if (stop) return;
    }
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> job_;
  bool hasJob_ = false;
  std::thread thread_;
};

// One test: the numbers are process-wide, and the cases below build on each other.
TEST(JobNumbers, HandedOutAndReusedMostRecentlyReleasedFirst) {
  Worker t1, t2, t3;
  EXPECT_EQ(t1.Number(), "none");
  EXPECT_EQ(t1.Assign(), "1");
  EXPECT_EQ(t2.Assign(), "2");
  EXPECT_EQ(t3.Assign(), "3");
  EXPECT_TRUE(t2.Release());
  EXPECT_TRUE(t3.Release());
  EXPECT_EQ(t2.Number(), "none");
  EXPECT_FALSE(t2.Release());
  {
    Worker t4, t5, t6;
    EXPECT_EQ(t4.Assign(), "3");
    EXPECT_EQ(t5.Assign(), "2");
    EXPECT_EQ(t6.Assign(), "4");
    // Assigning again drops the old number: 4 is neither in use nor released.
    EXPECT_EQ(t6.Assign(), "5");
    EXPECT_TRUE(t6.Release());
    EXPECT_TRUE(t5.Release());
    EXPECT_TRUE(t4.Release());
  }
  EXPECT_TRUE(t1.Release());
  // Released in the order 5, 2, 3, 1: handed out 1, 3, 2, 5, then the highest in use + 1.
  Worker a, b, c, d, e;
  EXPECT_EQ(a.Assign(), "1");
  EXPECT_EQ(b.Assign(), "3");
  EXPECT_EQ(c.Assign(), "2");
  EXPECT_EQ(d.Assign(), "5");
  EXPECT_EQ(e.Assign(), "6");
}

TEST(JobNumbers, ANewThreadNeverInheritsANumber) {
  std::string seen = "unset";
  std::thread([] { GetThreadJobNumbers().AssignJobNumber(); }).join();  // ends without releasing
  std::thread([&] {
    if (!GetThreadJobNumbers().GetJobNumber(seen)) seen = "none";
  }).join();
  EXPECT_EQ(seen, "none");
}

}  // namespace
