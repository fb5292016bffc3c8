// The thread that deletes delivered message files.
#include "Quillora/Shared/SendDaemon/SentFileRemover.h"

#include <unistd.h>

#include <chrono>
#include <system_error>

#include "Platform/ThreadPriority.h"
#include "Quillora/Shared/Utility/Paths.h"

namespace SendDaemon {

CSentFileRemover::~CSentFileRemover() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_stop = true;
  }
  m_changed.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

namespace {

// Files that wake the thread at once, and how long fewer of them wait.
constexpr size_t kBatchFiles = 8;
constexpr std::chrono::milliseconds kBatchWait{20};

}  // namespace

void CSentFileRemover::Remove(const std::string& path) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_stop) {
      m_files.push_back(path);
      if (!m_thread.joinable()) {
        try {
          m_thread = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
          m_files.pop_back();
        }
      }
      if (m_thread.joinable()) {
        // The first file ends the thread's open-ended wait, a full batch its short one.
        if (m_files.size() == 1 || m_files.size() >= kBatchFiles) m_changed.notify_all();
        return;
      }
    }
  }
  ::unlink(ToSystemPath(path).c_str());
}

void CSentFileRemover::WaitUntilDone() {
  std::unique_lock<std::mutex> guard(m_lock);
  m_hurry = true;
  m_changed.notify_all();
  m_changed.wait(guard, [this] { return (m_files.empty() && !m_working) || m_stop; });
}

void CSentFileRemover::Run() {
  // Background work, like the processing thread: a deletion (most of it the file
  // system's own processor time) never competes with a sender for the processor.
  Platform::SetCurrentThreadIdlePriority();
  std::unique_lock<std::mutex> guard(m_lock);
  for (;;) {
    m_changed.wait(guard, [this] { return m_stop || !m_files.empty(); });
    m_changed.wait_for(guard, kBatchWait, [this] { return m_stop || m_hurry || m_files.size() >= kBatchFiles; });
    while (!m_stop && !m_files.empty()) {
      const std::string path = std::move(m_files.front());
      m_files.pop_front();
      m_working = true;
      guard.unlock();
      ::unlink(ToSystemPath(path).c_str());
      guard.lock();
      m_working = false;
    }
    if (m_stop) return;
    // All done: WaitUntilDone returns.
    m_hurry = false;
    m_changed.notify_all();
  }
}

}  // namespace SendDaemon
