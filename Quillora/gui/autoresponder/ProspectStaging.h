// CProspectStaging: the bookkeeping behind the prospects tab, without any window or table.
//
// The tab shows the rows of two tables through one numbering: a number below the stored
// table's row count (deleted rows included) is a stored row, any other number n is row
// n - count of the work table that holds new and edited prospects. The stored count does
// not change while the tab is open (the prospect-change mutex keeps the worker out).
//
// Promises: a removed stored row is never shown; the copy made by an edit is shown where
// its stored row was and stays paired with it until it is applied or deleted; a deleted copy's stored row stays removed. Work rows
// are deleted through the callback the caller passes, so a failure there leaves the lists
// as they were for that run.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <vector>

class CProspectStaging {
 public:
  explicit CProspectStaging(int storedCount = 0) : m_storedCount(storedCount) {}

  // Empties every list and fixes the stored table's row count.
  void Reset(int storedCount);

  int GetStoredCount() const { return m_storedCount; }
  bool IsStored(int number) const { return number < m_storedCount; }
  int WorkRecord(int number) const { return number - m_storedCount; }
  int NumberOfWork(int record) const { return record + m_storedCount; }

  std::vector<int>& Display() { return m_display; }
  const std::vector<int>& Display() const { return m_display; }
  const std::vector<int>& Removed() const { return m_removed; }
  const std::map<int, int>& Pairs() const { return m_pairs; }
  bool IsRemoved(int stored) const;

  // An edit confirmed on display item `item`: the item now shows `copy`. When the copy was
  // made from a stored row (shown is that stored number), the two are paired and the
  // stored row is removed from view.
  void ConfirmEdit(size_t item, int shown, int copy);

  // Deletes the items (any order, no duplicates): a work row through deleteWork, a stored
  // row by joining the removed list. Runs of consecutive items are handled from the end;
  // a run whose callback throws takes its own removals back and passes the failure on.
  // Answers the item to focus afterwards, or -1 when the list is empty now.
  long DeleteItems(std::vector<long> items, const std::function<void(int workRecord)>& deleteWork);

  // Takes one row out of the view, as a replaced duplicate is: a stored row joins the
  // removed list, a work row is deleted through the callback; the number leaves the
  // display list. A copy loses its pairing.
  void RemoveFromView(int number, const std::function<void(int workRecord)>& deleteWork);

  // Drops every stored number from results[from..] that is removed.
  void DropRemoved(std::vector<int>& results, size_t from = 0) const;

  // The position of the number in the display list, or -1.
  long FindDisplayPosition(int number) const;

  // After apply wrote a live copy back onto its stored row: that row is no longer removed.
  void Unremove(int stored);

  // The pruning walk over display items [lo, ...] for a page of perPage rows: answers the
  // range to look at (about one page of live rows, taken backwards near the end) and
  // whether the walk went past one page.
  struct PruneRange {
    long lo = 0;
    long hi = -1;
    bool longWalk = false;
  };
  PruneRange WalkForLive(long lo, long perPage, const std::function<bool(int number)>& isDeleted) const;
  // Removes the items of [lo, hi] whose rows are deleted, from hi down; answers them in
  // that (descending) order.
  std::vector<long> PruneDeleted(long lo, long hi, const std::function<bool(int number)>& isDeleted);

 private:
  int m_storedCount;
  std::vector<int> m_display;
  std::vector<int> m_removed;
  std::map<int, int> m_pairs;  // edited copy -> the stored row it replaces
};

// Whether deleted rows lie so dense in the span a page of live rows needed that packing
// the table is worth suggesting.
bool ShouldAdviseCompression(long lo, long hi, long perPage, size_t displaySize);

// Whether applying asks to pack the stored table: when advised already, or when more than
// 50 rows were removed and they make up a tenth or more of the table.
bool ShouldAskCompressionAtApply(bool advised, size_t removedCount, int storedRowCount);
