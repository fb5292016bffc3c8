// The registered status sink and the queue sink.
#include "Platform/StatusSink.h"

#include <shared_mutex>

namespace Platform {

namespace {

// Posts share the lock, so posting threads never wait for each other; registration takes
// it alone, which is what lets it promise that the old sink is no longer in use.
std::shared_mutex& SinkLock() {
  static std::shared_mutex lock;
  return lock;
}
IStatusSink* g_sink = nullptr;

}  // namespace

void RegisterStatusSink(IStatusSink* sink) {
  std::unique_lock<std::shared_mutex> guard(SinkLock());
  g_sink = sink;
}

bool PostStatus(int code, intptr_t value) {
  std::shared_lock<std::shared_mutex> guard(SinkLock());
  if (g_sink == nullptr) return false;
  g_sink->Post(StatusPost{code, value});
  return true;
}

void QueuedStatusSink::Post(const StatusPost& post) noexcept {
  try {
    {
      std::lock_guard<std::mutex> guard(lock_);
      posts_.push_back(post);
    }
    if (wake_) wake_();
  } catch (...) {
    // Out of memory while queueing: the one status is lost, the poster goes on.
  }
}

std::vector<StatusPost> QueuedStatusSink::TakeAll() {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<StatusPost> taken;
  taken.swap(posts_);
  return taken;
}

}  // namespace Platform
