// The prospects tab's bookkeeping: numbering of stored and work rows, edits and their
// pairs, deletes with their focus and their roll-back, the pruning walk and the two
// compression rules.
#include "Quillora/gui/autoresponder/ProspectStaging.h"

#include <gtest/gtest.h>

#include <numeric>
#include <set>
#include <stdexcept>

namespace {

// Consecutive numbers from start: Iota(8) is 0 to 7, Iota(9, 1) is 1 to 9. As a display it makes
// position and row number the same, so the tables below can use one for the other.
std::vector<int> Iota(int count, int start = 0) {
  std::vector<int> numbers(static_cast<size_t>(count));
  std::iota(numbers.begin(), numbers.end(), start);
  return numbers;
}

TEST(ProspectStagingTest, NumbersBelowTheStoredCountAreStoredRowsTheRestWorkRows) {
  CProspectStaging staging(5);
  EXPECT_TRUE(staging.IsStored(0));
  EXPECT_TRUE(staging.IsStored(4));  // deleted stored rows count too: the count is the table's
  EXPECT_FALSE(staging.IsStored(5));
  // Work rows are numbered on from the stored count: number 12 with 5 stored rows is work record
  // 12 - 5 = 7, and record 3 goes back to 5 + 3 = 8.
  EXPECT_EQ(staging.WorkRecord(5), 0);
  EXPECT_EQ(staging.WorkRecord(12), 7);
  EXPECT_EQ(staging.NumberOfWork(3), 8);
  staging.Display() = {0, 1};
  // Fills all three collections, so that the emptiness checked after Reset means something: the
  // display becomes {5, 1}, row 0 is removed and 5 is paired with 0.
  staging.ConfirmEdit(0, 0, 5);
  staging.Reset(7);
  EXPECT_TRUE(staging.Display().empty());
  EXPECT_TRUE(staging.Removed().empty());
  EXPECT_TRUE(staging.Pairs().empty());
  EXPECT_TRUE(staging.IsStored(6));
}

TEST(ProspectStagingTest, AnEditedStoredRowIsShownThroughItsPairedCopyAndAWorkRowInPlace) {
  CProspectStaging staging(3);
  staging.Display() = {0, 1, 2, 3};
  // The arguments are the display position, the number shown there and the number to show from now
  // on.
  staging.ConfirmEdit(1, 1, 4);  // stored row 1, copy is work row 1
  EXPECT_EQ(staging.Display(), (std::vector<int>{0, 4, 2, 3}));
  EXPECT_EQ(staging.Pairs(), (std::map<int, int>{{4, 1}}));
  EXPECT_EQ(staging.Removed(), (std::vector<int>{1}));
  // With the old and the new number equal there is nothing to pair or remove, so both edits must
  // leave the one pair and the one removal as they were.
  staging.ConfirmEdit(3, 3, 3);  // a new row edited again
  staging.ConfirmEdit(1, 4, 4);  // the copy edited again
  EXPECT_EQ(staging.Pairs().size(), 1u);
  EXPECT_EQ(staging.Removed(), (std::vector<int>{1}));
  EXPECT_EQ(staging.FindDisplayPosition(4), 1);
  EXPECT_EQ(staging.FindDisplayPosition(1), -1);

  // A search result for the stored row is dropped, the copy's stays.
  std::vector<int> results{7, 1, 2, 4};
  staging.DropRemoved(results, 1);
  EXPECT_EQ(results, (std::vector<int>{7, 2, 4}));
  staging.Unremove(1);
  EXPECT_FALSE(staging.IsRemoved(1));
}

TEST(ProspectStagingTest, DeletesGoByRunsAndFocusTheRowAfterTheGap) {
  struct Case {
    int shown;
    std::vector<long> items;
    std::vector<int> display;
    // Expected to be the largest item - the item count + 1, which is where the row after the last
    // deleted one lands; -1 when no row is left.
    long focus;
  };
  const Case cases[] = {
      {10, {2, 3, 7}, {0, 1, 4, 5, 6, 8, 9}, 5},  // largest 7 - 3 + 1
      {10, {9, 8}, Iota(8), 7},                   // past the end: the row before the smallest
      {10, {0}, Iota(9, 1), 0},
      {3, {0, 1, 2}, {}, -1},
      {1, {0}, {}, -1},
      {4, {3, 0}, {1, 2}, 0},  // 3 - 2 + 1 is past the end, 0 - 1 is below the start
  };
  for (const Case& c : cases) {
    // A stored count of 100 is above every number shown, so these deletes only mark rows as
    // removed and must never reach the callback.
    CProspectStaging staging(100);
    staging.Display() = Iota(c.shown);
    const long focus = staging.DeleteItems(c.items, [](int) { FAIL() << "no work rows here"; });
    SCOPED_TRACE(c.items.front());
    EXPECT_EQ(staging.Display(), c.display);
    EXPECT_EQ(focus, c.focus);
    EXPECT_EQ(std::set<int>(staging.Removed().begin(), staging.Removed().end()),
              std::set<int>(c.items.begin(), c.items.end()));
  }
}

TEST(ProspectStagingTest, DeletedWorkRowsGoAtOnceAndADeletedCopyKeepsItsStoredRowRemoved) {
  CProspectStaging staging(3);
  staging.Display() = {0, 1, 2, 3};
  staging.ConfirmEdit(1, 1, 4);  // display {0, 4, 2, 3}
  std::vector<int> deleted;
  // Items are display positions, not row numbers: position 3 holds number 3 and position 1 the
  // copy, number 4. The higher position goes first, hence records 0, then 1.
  staging.DeleteItems({1, 3}, [&](int record) { deleted.push_back(record); });
  EXPECT_EQ(deleted, (std::vector<int>{0, 1}));  // work rows 0 (number 3) and 1 (the copy)
  EXPECT_EQ(staging.Display(), (std::vector<int>{0, 2}));
  EXPECT_TRUE(staging.Pairs().empty());
  EXPECT_EQ(staging.Removed(), (std::vector<int>{1}));  // so apply deletes stored row 1
}

TEST(ProspectStagingTest, AFailingRunTakesItsOwnRemovalsBackAndKeepsTheRunsDoneBefore) {
  CProspectStaging staging(10);
  // Number 10 is work record 0 and sits at position 0, the end of its run when walked downwards.
  // The throw therefore comes after rows 2 and 1 were already marked.
  staging.Display() = {10, 1, 2, 3, 4};
  EXPECT_THROW(staging.DeleteItems({0, 1, 2, 4},
                                   [](int) { throw std::runtime_error("disk full"); }),
               std::runtime_error);
  // The run {4} went through; the run {2, 1, 0} failed at its work row and took 2 and 1 back.
  EXPECT_EQ(staging.Removed(), (std::vector<int>{4}));
  EXPECT_EQ(staging.Display(), (std::vector<int>{10, 1, 2, 3}));
}

TEST(ProspectStagingTest, RemoveFromViewRemovesAStoredRowAndDeletesAWorkRow) {
  CProspectStaging staging(2);
  staging.Display() = {0, 1, 3};
  staging.ConfirmEdit(1, 1, 2);  // display {0, 2, 3}: the copy is work row 0
  std::vector<int> deleted;
  // Takes a row number, unlike DeleteItems: the second call's 2 is the copy, by then at position 0
  // of {2, 3}.
  staging.RemoveFromView(0, [&](int record) { deleted.push_back(record); });
  staging.RemoveFromView(2, [&](int record) { deleted.push_back(record); });
  EXPECT_EQ(deleted, (std::vector<int>{0}));
  EXPECT_EQ(staging.Display(), (std::vector<int>{3}));
  // Row 1 was removed by the edit and stays so when its copy goes; row 0 is added by the first
  // call.
  EXPECT_EQ(staging.Removed(), (std::vector<int>{1, 0}));
  EXPECT_TRUE(staging.Pairs().empty());
}

TEST(ProspectStagingTest, TheWalkGathersAPageOfLiveRowsForwardThenBackwardAtTheEnd) {
  struct Case {
    const char* what;
    int size;
    std::set<int> deleted;
    long lo;
    // Both ends are inclusive, and a page size of 10 gathers 11 live rows. In the last case 90 to
    // 99 holds 8 live rows, so the walk goes back over 89, 88 and 87.
    long wantLo, wantHi;
    // Expected where deleted rows stretch the range beyond the page size: 40 - 0 and 99 - 87 do,
    // while 99 - 89 is just 10, although that walk turned back too.
    bool longWalk;
  };
  std::set<int> dense;
  for (int n = 1; n <= 30; ++n) dense.insert(n);
  const Case cases[] = {
      {"all live", 100, {}, 0, 0, 10, false},
      {"thirty deleted after the first", 100, dense, 0, 0, 40, true},
      {"near the end", 100, {}, 95, 89, 99, false},
      {"too few rows", 5, {}, 2, 0, 4, false},
      {"deleted just before the end", 100, {97, 98}, 90, 87, 99, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CProspectStaging staging(1000);
    staging.Display() = Iota(c.size);
    const auto range = staging.WalkForLive(c.lo, 10, [&](int number) { return c.deleted.count(number) > 0; });
    EXPECT_EQ(range.lo, c.wantLo);
    EXPECT_EQ(range.hi, c.wantHi);
    EXPECT_EQ(range.longWalk, c.longWalk);
  }
}

TEST(ProspectStagingTest, PruningTakesTheDeletedRowsOfTheRangeFromTheEnd) {
  CProspectStaging staging(1000);
  staging.Display() = Iota(20);
  const std::set<int> deleted{1, 2, 5, 15, 19};
  // The upper bound 15 is itself pruned. Positions come back in descending order, so taking one
  // row out doesn't shift those still to go.
  const auto pruned = staging.PruneDeleted(0, 15, [&](int number) { return deleted.count(number) > 0; });
  EXPECT_EQ(pruned, (std::vector<long>{15, 5, 2, 1}));
  std::vector<int> expected;
  for (int n = 0; n < 20; ++n)
    if (n > 15 || deleted.count(n) == 0) expected.push_back(n);
  EXPECT_EQ(staging.Display(), expected);  // 19 is outside the range and stays for later
}

TEST(ProspectStagingTest, CompressionIsAdvisedWhereDeletedRowsLieDense) {
  struct Case {
    long lo, hi, perPage;
    size_t size;
    bool advised;
  };
  // Divisions are whole-number ones: the span is (hi - lo) / perPage, so 29 / 10 gives 2, and the
  // page count is then divided by it. Quotients up to 13 advise and those from 20 don't; a span of
  // 1 doesn't advise, even with a quotient of 10.
  const Case cases[] = {
      {0, 10, 10, 100, false},   // one page: span 1
      {0, 40, 10, 1000, false},  // span 4, 100 pages / 4 = 25
      {0, 40, 10, 300, true},    // 30 / 4 = 7
      {0, 29, 10, 100, true},    // span 2, 10 / 2 = 5
      {0, 30, 10, 390, true},    // span 3, 39 / 3 = 13
      {0, 30, 10, 600, false},   // 60 / 3 = 20
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(ShouldAdviseCompression(c.lo, c.hi, c.perPage, c.size), c.advised);
  }
}

TEST(ProspectStagingTest, ApplyAsksToCompressWhenRemovalsAreATenthOfTheTable) {
  struct Case {
    bool advised;
    size_t removed;
    int rows;
    bool asks;
  };
  // Earlier advice is enough by itself, even with nothing removed. Without it, 51 removals ask at
  // 510 rows (510 / 51 = 10) but not at 561 (11), and 50 don't ask even when they are half the
  // table. The 0 of 0 case must come through without a division by zero.
  const Case cases[] = {
      {false, 60, 600, true},  {false, 60, 660, false}, {true, 60, 660, true},  {false, 50, 100, false},
      {false, 51, 510, true},  {false, 51, 561, false}, {false, 0, 0, false},   {true, 0, 10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.removed << " of " << c.rows);
    EXPECT_EQ(ShouldAskCompressionAtApply(c.advised, c.removed, c.rows), c.asks);
  }
}

}  // namespace
