// Kept batch counts, checked against the folder's time; see BatchCounts.h.
#include "Quillora/Shared/SendDaemon/BatchCounts.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <mutex>
#include <unordered_map>
#include <vector>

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

// Folders share a fixed set of locks by the hash of their name: two folders on one lock
// only wait for each other now and then, and no lock is ever made or freed.
constexpr size_t kFolderLocks = 64;

std::mutex& CountsLock() {
  static std::mutex lock;
  return lock;
}

std::unordered_map<std::string, KeptCount>& KeptCounts() {
  static std::unordered_map<std::string, KeptCount> counts;
  return counts;
}

// One spelling per folder ("a//b/", "a/b" and "a/./b" are one folder), so that its count
// and its lock are found whichever way a caller wrote the path.
std::string FolderKey(const std::string& folder) {
  std::string key = std::filesystem::path(ToSystemPath(folder)).lexically_normal().string();
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

size_t FolderLockIndex(const std::string& key) { return std::hash<std::string>{}(key) % kFolderLocks; }

std::mutex& FolderLock(size_t index) {
  static std::array<std::mutex, kFolderLocks> locks;
  return locks[index];
}

int64_t StampOf(const std::string& systemPath) {
  struct stat info {};
  if (::stat(systemPath.c_str(), &info) != 0) return 0;
  return static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

bool KeptCountAt(const std::string& key, int64_t stamp, int& count) {
  if (stamp == 0) return false;
  std::lock_guard<std::mutex> guard(CountsLock());
  const auto kept = KeptCounts().find(key);
  if (kept == KeptCounts().end() || kept->second.stamp != stamp) return false;
  count = kept->second.count;
  return true;
}

}  // namespace

int64_t BatchFolderStamp(const std::string& folder) { return StampOf(ToSystemPath(folder)); }

bool CountBatchMessages(const std::string& batch, int& count) {
  const std::string key = FolderKey(batch);
  if (KeptCountAt(key, StampOf(key), count)) return true;
  // No placement of this process lands during the listing. The time is read before it: a
  // change made another way during the listing leaves a newer time than the one kept.
  std::lock_guard<std::mutex> folderGuard(FolderLock(FolderLockIndex(key)));
  const int64_t stamp = StampOf(key);
  if (KeptCountAt(key, stamp, count)) return true;  // a placement followed while we waited
  if (!CountMessageFiles(batch, count)) return false;
  if (stamp == 0) return true;
  std::lock_guard<std::mutex> guard(CountsLock());
  auto& counts = KeptCounts();
  if (counts.size() >= kMaxKeptCounts) counts.clear();
  counts[key] = KeptCount{count, stamp};
  return true;
}

bool FollowBatchChange(std::initializer_list<BatchChange> folders, const std::function<bool()>& change) {
  struct Followed {
    std::string key;
    int delta = 0;
    int64_t before = 0;
  };
  std::vector<Followed> followed;
  for (const BatchChange& folder : folders) {
    std::string key = FolderKey(folder.folder);
    const auto same = std::find_if(followed.begin(), followed.end(), [&](const Followed& f) { return f.key == key; });
    if (same != followed.end())
      same->delta += folder.delta;
    else
      followed.push_back(Followed{std::move(key), folder.delta, 0});
  }
  // The locks are taken in the order of their numbers, so two moves in opposite
  // directions never wait for each other.
  std::vector<size_t> lockIndexes;
  for (const Followed& f : followed) lockIndexes.push_back(FolderLockIndex(f.key));
  std::sort(lockIndexes.begin(), lockIndexes.end());
  lockIndexes.erase(std::unique(lockIndexes.begin(), lockIndexes.end()), lockIndexes.end());
  std::vector<std::unique_lock<std::mutex>> held;
  for (const size_t index : lockIndexes) held.emplace_back(FolderLock(index));

  for (Followed& f : followed) f.before = StampOf(f.key);
  if (!change()) return false;
  for (const Followed& f : followed) {
    const int64_t after = StampOf(f.key);
    std::lock_guard<std::mutex> guard(CountsLock());
    auto& counts = KeptCounts();
    const auto kept = counts.find(f.key);
    if (kept == counts.end()) continue;
    // A kept count of another time missed a change made another way: it is dropped.
    if (f.before == 0 || after == 0 || kept->second.stamp != f.before) {
      counts.erase(kept);
      continue;
    }
    kept->second.count += f.delta;
    kept->second.stamp = after;
  }
  return true;
}

}  // namespace SendDaemon
