// The prospects tab's bookkeeping of shown, removed and paired rows.
#include "Quillora/gui/autoresponder/ProspectStaging.h"

#include <algorithm>

// Tracks by number which rows are shown, which stored rows are removed and which edited copy
// replaces which stored row. The stored count must be set before numbers are added, since it
// decides which table a number belongs to. Edits and deletions move numbers between the lists,
// pruning drops rows the caller reports as deleted, and the closing functions judge whether
// packing pays.
void CProspectStaging::Reset(int storedCount) {
  m_storedCount = storedCount;
  m_display.clear();
  m_removed.clear();
  m_pairs.clear();
}

bool CProspectStaging::IsRemoved(int stored) const {
  return std::find(m_removed.begin(), m_removed.end(), stored) != m_removed.end();
}

// With 100 stored rows, confirming copy 103 on an item showing 7 displays 103, pairs it with 7 and
// removes 7. When shown equals copy, nothing changes.
void CProspectStaging::ConfirmEdit(size_t item, int shown, int copy) {
  m_display.at(item) = copy;
  if (shown != copy && IsStored(shown)) {
    m_pairs[copy] = shown;
    m_removed.push_back(shown);
  }
}

long CProspectStaging::DeleteItems(std::vector<long> items, const std::function<void(int)>& deleteWork) {
  if (items.empty()) return m_display.empty() ? -1 : 0;
  std::sort(items.begin(), items.end(), std::greater<long>());
  const long largest = items.front();
  const long smallest = items.back();
  const long deleted = static_cast<long>(items.size());
  size_t start = 0;
  // The highest run goes first, so erasing it leaves lower positions valid: items 7, 5, 4 go as 7,
  // then 5 and 4 together.
  while (start < items.size()) {
    // One run: items[start] down to items[end - 1], each one below the previous.
    size_t end = start + 1;
    while (end < items.size() && items[end] == items[end - 1] - 1) ++end;
    const size_t removedBefore = m_removed.size();
    try {
      for (size_t k = start; k < end; ++k) {
        const int number = m_display.at(static_cast<size_t>(items[k]));
        if (IsStored(number)) {
          m_removed.push_back(number);
        } else {
          deleteWork(WorkRecord(number));
          // A deleted copy gives up its pairing; its stored row stays removed.
          m_pairs.erase(number);
        }
      }
    } catch (...) {
      // The run only appended to this list, so cutting it to its earlier length undoes its
      // entries; runs finished before stay deleted.
      m_removed.resize(removedBefore);
      throw;
    }
    const auto first = m_display.begin() + items[end - 1];
    m_display.erase(first, first + (items[start] - items[end - 1] + 1));
    start = end;
  }
  const long count = static_cast<long>(m_display.size());
  if (count == 0) return -1;
  // Focus falls on the item that followed the largest deleted one: deleting 1 and 3 of five gives
  // 3 - 2 + 1 = 2, formerly item 4. If none followed, the item before the smallest is taken.
  long focus = largest - deleted + 1;
  if (focus >= count) focus = smallest - 1;
  return std::max(focus, 0L);
}

void CProspectStaging::RemoveFromView(int number, const std::function<void(int)>& deleteWork) {
  if (IsStored(number)) {
    // Unremove takes out a single entry, so a row listed twice would stay removed.
    if (!IsRemoved(number)) m_removed.push_back(number);
  } else {
    deleteWork(WorkRecord(number));
    m_pairs.erase(number);
  }
  const auto at = std::find(m_display.begin(), m_display.end(), number);
  if (at != m_display.end()) m_display.erase(at);
}

void CProspectStaging::DropRemoved(std::vector<int>& results, size_t from) const {
  if (from >= results.size()) return;
  results.erase(std::remove_if(results.begin() + static_cast<long>(from), results.end(),
                               [this](int number) { return IsStored(number) && IsRemoved(number); }),
                results.end());
}

long CProspectStaging::FindDisplayPosition(int number) const {
  const auto at = std::find(m_display.begin(), m_display.end(), number);
  return at == m_display.end() ? -1 : static_cast<long>(at - m_display.begin());
}

void CProspectStaging::Unremove(int stored) {
  const auto at = std::find(m_removed.begin(), m_removed.end(), stored);
  if (at != m_removed.end()) m_removed.erase(at);
}

CProspectStaging::PruneRange CProspectStaging::WalkForLive(long lo, long perPage,
                                                           const std::function<bool(int)>& isDeleted) const {
  PruneRange range;
  const long size = static_cast<long>(m_display.size());
  if (size == 0) return range;
  lo = std::clamp(lo, 0L, size - 1);
  perPage = std::max(perPage, 1L);
  // One live row beyond a page: from item 2 with perPage 3 and item 4 deleted, the walk stops at
  // 6, and 6 - 2 > 3 makes it long.
  const long wanted = perPage + 1;
  long live = 0;
  long item = lo;
  for (; item < size; ++item) {
    if (!isDeleted(m_display[static_cast<size_t>(item)]) && ++live == wanted) break;
  }
  range.lo = lo;
  if (item < size) {
    range.hi = item;
  } else {
    // The end came first: take the last item and gather the rest of a page backwards.
    range.hi = size - 1;
    long back = lo - 1;
    for (; back >= 0; --back) {
      if (!isDeleted(m_display[static_cast<size_t>(back)]) && ++live == wanted) break;
    }
    range.lo = std::max(back, 0L);
  }
  range.longWalk = range.hi - range.lo > perPage;
  return range;
}

std::vector<long> CProspectStaging::PruneDeleted(long lo, long hi, const std::function<bool(int)>& isDeleted) {
  std::vector<long> pruned;
  hi = std::min(hi, static_cast<long>(m_display.size()) - 1);
  // Going downwards keeps the positions still to be visited valid after an erase.
  for (long item = hi; item >= std::max(lo, 0L); --item) {
    if (!isDeleted(m_display[static_cast<size_t>(item)])) continue;
    m_display.erase(m_display.begin() + item);
    pruned.push_back(item);
  }
  return pruned;
}

bool ShouldAdviseCompression(long lo, long hi, long perPage, size_t displaySize) {
  if (perPage <= 0) return false;
  // Items 0 to 60 at 20 per page span 3; with 1000 items, 50 / 3 = 16 is below 20, so packing is
  // advised.
  const long span = (hi - lo) / perPage;
  return span > 1 && (static_cast<long>(displaySize) / perPage) / span < 20;
}

bool ShouldAskCompressionAtApply(bool advised, size_t removedCount, int storedRowCount) {
  if (advised) return true;
  // The first test also rules out division by zero; 1000 rows with 100 removed give 10, which
  // asks.
  return removedCount > 50 && storedRowCount / static_cast<long>(removedCount) <= 10;
}
