// Kept batch counts, checked against the folder's modification time; see BatchCounts.h.
#include "Quillora/Shared/SendDaemon/BatchCounts.h"

#include <sys/stat.h>

#include <mutex>
#include <unordered_map>

#include "Quillora/Shared/SendDaemon/SendDaemonUtils.h"
#include "Quillora/Shared/Utility/Paths.h"

namespace SendDaemon {
namespace {

struct KeptCount {
  int count = 0;
  int64_t stamp = 0;
};

// A data folder holds a few batches per account folder; past this many the table starts
// again empty, which costs one count per batch and nothing else.
constexpr size_t kMaxKeptCounts = 4096;

std::mutex& CountsLock() {
  static std::mutex lock;
  return lock;
}

std::unordered_map<std::string, KeptCount>& KeptCounts() {
  static std::unordered_map<std::string, KeptCount> counts;
  return counts;
}

}  // namespace

int64_t BatchFolderStamp(const std::string& folder) {
  struct stat info {};
  if (::stat(ToSystemPath(folder).c_str(), &info) != 0) return 0;
  return static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

bool CountBatchMessages(const std::string& batch, int& count) {
  const int64_t stamp = BatchFolderStamp(batch);
  if (stamp != 0) {
    std::lock_guard<std::mutex> guard(CountsLock());
    const auto kept = KeptCounts().find(batch);
    if (kept != KeptCounts().end() && kept->second.stamp == stamp) {
      count = kept->second.count;
      return true;
    }
  }
  // The time is read before the listing: a change during it leaves a newer time on the
  // folder than the one kept, so the next look-up counts again.
  if (!CountMessageFiles(batch, count)) return false;
  if (stamp == 0) return true;
  std::lock_guard<std::mutex> guard(CountsLock());
  auto& counts = KeptCounts();
  if (counts.size() >= kMaxKeptCounts) counts.clear();
  counts[batch] = KeptCount{count, stamp};
  return true;
}

void NoteBatchMessageChange(const std::string& folder, int64_t stampBefore, int delta) {
  std::lock_guard<std::mutex> guard(CountsLock());
  auto& counts = KeptCounts();
  const auto kept = counts.find(folder);
  if (kept == counts.end()) return;
  // Another change between the kept count and this one (another thread's file, a plain
  // unlink) would be hidden by taking the new time: only an unchanged folder follows on.
  const int64_t stampAfter = BatchFolderStamp(folder);
  if (stampBefore == 0 || kept->second.stamp != stampBefore || stampAfter == 0) {
    counts.erase(kept);
    return;
  }
  kept->second.count += delta;
  kept->second.stamp = stampAfter;
}

}  // namespace SendDaemon
