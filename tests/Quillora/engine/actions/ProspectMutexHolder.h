// The window's hold on the prospects, as a test makes it: the prospect pages hold the
// prospect-change mutex from their opening to OK or Cancel.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "Quillora/Shared/Utility/Folders.h"
#include "Quillora/engine/actions/ProspectChanges.h"

namespace actions_test {

// Holds the prospect-change mutex on a thread of its own until destroyed: the mutex is
// recursive for its owner, so the thread under test must not be the holder.
class ProspectMutexHolder {
 public:
  ProspectMutexHolder() {
    thread_ = std::thread([this] {
      CSafeMutex mutex(kProspectChangeMutexName);
      mutex.Lock();
      std::unique_lock<std::mutex> lock(m_);
      held_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return release_; });
      mutex.Unlock();
    });
    std::unique_lock<std::mutex> lock(m_);
    changed_.wait(lock, [this] { return held_; });
  }
  ~ProspectMutexHolder() {
    {
      std::lock_guard<std::mutex> lock(m_);
      release_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  ProspectMutexHolder(const ProspectMutexHolder&) = delete;
  ProspectMutexHolder& operator=(const ProspectMutexHolder&) = delete;

 private:
  std::mutex m_;
  std::condition_variable changed_;
  bool held_ = false;
  bool release_ = false;
  std::thread thread_;
};

}  // namespace actions_test
