#include "Quillora/Shared/SendDaemon/BatchCounts.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

#include "Quillora/Shared/SendDaemon/Account.h"
#include "Quillora/Shared/SendDaemon/SendDaemonUtils.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "SendDaemonTestSupport.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

namespace {

using namespace SendDaemon;
using namespace senddaemon_test;
using BatchCountsTest = test_home::FolderPerTest;

// A file system with coarse timestamps gives every change within one clock tick the same
// time: a change by another party shows on the folder only from the next tick on.
void WaitForTheNextClockTick(const fs::path& folder) {
  for (;;) {
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    if (static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec > BatchFolderStamp(folder.string())) return;
    ::usleep(1000);
  }
}

int DiskCount(const fs::path& folder) {
  int count = -1;
  EXPECT_TRUE(CountMessageFiles(folder.string(), count));
  return count;
}

// Whoever changes a batch, and however, the kept count answers what a listing would.
TEST_F(BatchCountsTest, TheKeptCountFollowsEveryChangeToTheBatch) {
  const fs::path batch = base_ / "acct" / "1";
  const fs::path elsewhere = base_ / "elsewhere";
  std::string placed;
  const struct {
    const char* change;
    int delta;
    std::function<void()> make;
  } cases[] = {
      {"written by the queue functions", 1,
       [&] { ASSERT_TRUE(WriteMessageToFolder(MessageText("w"), batch.string(), placed)); }},
      {"moved in", 1,
       [&] {
         WriteAll(elsewhere / "in.eml", MessageText("in"));
         ASSERT_TRUE(MoveMessageToFolder((elsewhere / "in.eml").string(), batch.string(), placed));
       }},
      {"moved out", -1,
       [&] {
         std::string out;
         ASSERT_TRUE(MoveMessageToFolder(placed, elsewhere.string(), out));
       }},
      {"a file that is no message moved out", 0,
       [&] {
         WriteAll(batch / "note.txt", "x");
         std::string out;
         ASSERT_TRUE(MoveMessageToFolder((batch / "note.txt").string(), elsewhere.string(), out));
       }},
      {"removed by a plain unlink", -1, [&] { ASSERT_EQ(::unlink((batch / "pre0.eml").c_str()), 0); }},
      {"made by another process", 1, [&] { MakeEmptyFiles(batch, 1); }},
      {"deleted and made again", -10, [&] {
         fs::remove_all(batch);
         MakeEmptyFiles(batch, 1);
       }},
  };
  MakeEmptyFiles(batch, 10);
  fs::create_directories(elsewhere);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    int before = 0;
    ASSERT_TRUE(CountBatchMessages(batch.string(), before));
    WaitForTheNextClockTick(batch);
    c.make();
    int after = 0;
    ASSERT_TRUE(CountBatchMessages(batch.string(), after));
    EXPECT_EQ(after, before + c.delta);
    EXPECT_EQ(after, DiskCount(batch));
  }
}

// The daemon opens a CBatchFolder per use, so a long-lived one shares its batch with
// others: what they add counts against its room as well.
TEST_F(BatchCountsTest, ABatchClosesAtItsLimitWhenAnotherObjectFilledIt) {
  const fs::path folder = base_ / "acct" / ".Sent";
  MakeEmptyFiles(folder / "17", 4990);
  const fs::path source = base_ / "m.eml";
  WriteAll(source, MessageText("m"));
  CBatchFolder longLived, other;
  ASSERT_TRUE(longLived.Open(folder.string()));
  ASSERT_TRUE(longLived.AddMessage(source.string(), false, true));
  ASSERT_TRUE(other.Open(folder.string()));
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(other.AddMessage(source.string(), false, true));
  EXPECT_EQ(DiskCount(folder / "17"), 5001);
  EXPECT_EQ(other.GetBatches().size(), 1u);

  ASSERT_TRUE(longLived.AddMessage(source.string(), false, true)) << GetLastErrorText();
  EXPECT_EQ(DiskCount(folder / "17"), 5001);
  EXPECT_EQ(longLived.GetBatches().size(), 2u);

  // The queue functions' limit holds the same way across their callers' lists.
  const std::string account = (base_ / "acct").string();
  std::vector<std::string> first, second;
  int firstIndex = 0, secondIndex = 0;
  ASSERT_TRUE(QueueMessageText(MessageText("a"), account, firstIndex, first));
  MakeEmptyFiles(fs::path(account) / first[0], 1998);
  ASSERT_TRUE(ListBatchFolders(account, true, second));
  ASSERT_TRUE(QueueMessageText(MessageText("b"), account, secondIndex, second));
  ASSERT_TRUE(QueueMessageText(MessageText("c"), account, firstIndex, first));
  EXPECT_EQ(DiskCount(fs::path(account) / first[0]), 2000);
  EXPECT_EQ(first.size(), 2u);
}

// Sender threads add to one .Sent through objects of their own; each may pass the room
// check together with the others' files in flight, and no further.
TEST_F(BatchCountsTest, ThreadsFillingOneFolderKeepEveryBatchWithinItsLimit) {
  const fs::path folder = base_ / "acct" / ".Sent";
  fs::remove_all(folder);  // a fresh folder in every repeat
  MakeEmptyFiles(folder / "17", 4000);
  const fs::path source = base_ / "m.eml";
  WriteAll(source, MessageText("m"));
  constexpr int kThreads = 4, kEach = 600;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      CBatchFolder sent;
      ASSERT_TRUE(sent.Open(folder.string()));
      for (int i = 0; i < kEach; ++i) ASSERT_TRUE(sent.AddMessage(source.string(), false, true));
    });
  for (std::thread& thread : threads) thread.join();
  int total = 0;
  for (const auto& batch : fs::directory_iterator(folder)) {
    const int count = DiskCount(batch.path());
    EXPECT_LE(count, kBatchFolderRoom + kThreads) << batch.path();
    total += count;
  }
  EXPECT_EQ(total, 4000 + kThreads * kEach);
}

// The room check's bound rests on this: a count taken after a placement has returned
// includes its file, and holds no file beyond the placements returned or still in flight.
// Placers and counters race on one folder; every count is checked against both.
TEST_F(BatchCountsTest, ACountHoldsEveryReturnedPlacementAndNothingBeyondThoseInFlight) {
  const fs::path batch = base_ / "acct" / "1";
  constexpr int kBefore = 50, kThreads = 4, kEach = 400;
  fs::remove_all(batch);  // a fresh folder in every repeat
  MakeEmptyFiles(batch, kBefore);
  std::atomic<int> returned{0};
  std::atomic<int> missed{0}, extra{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      std::string placed;
      for (int i = 0; i < kEach; ++i) {
        const int atLeast = kBefore + returned.load();
        int count = 0;
        ASSERT_TRUE(CountBatchMessages(batch.string(), count));
        // Another thread may have placed its file and not yet returned.
        const int atMost = kBefore + returned.load() + kThreads - 1;
        if (count < atLeast) ++missed;
        if (count > atMost) ++extra;
        ASSERT_TRUE(WriteMessageToFolder(MessageText("m"), batch.string(), placed));
        ++returned;
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(missed.load(), 0) << "counts that left out a placed file";
  EXPECT_EQ(extra.load(), 0) << "counts above the files placed";
  EXPECT_EQ(DiskCount(batch), kBefore + kThreads * kEach);
}

}  // namespace
