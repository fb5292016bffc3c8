// The process-wide receiver of the mail-processing status (in place of a window message
// posted to the main window).
//
// The main window registers one sink; the worker thread posts {code, value} pairs to it.
// Posting never waits for the receiver: a sink only queues the pair and wakes its owner,
// which takes the queue up on its own thread, in the order of the posts. When no sink is
// registered a post does nothing and answers false. Registering or removing a sink is
// safe from any thread: once RegisterStatusSink returns, no post reaches the sink it
// replaced, so that sink may be destroyed.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace Platform {

struct StatusPost {
  int code = 0;
  intptr_t value = 0;
  bool operator==(const StatusPost&) const = default;
};

class IStatusSink {
 public:
  virtual ~IStatusSink() = default;
  // Runs on the posting thread: must queue and return at once.
  virtual void Post(const StatusPost& post) noexcept = 0;
};

// Makes sink (not owned) the receiver; null removes the current one.
void RegisterStatusSink(IStatusSink* sink);
// Hands the pair to the registered sink; false when there is none.
bool PostStatus(int code, intptr_t value);

// A sink that keeps the posts in order until its owner takes them. wake (optional) runs
// on the posting thread after each post, outside the queue's lock, to tell the owner
// that there is something to take (a GUI queues an idle event there).
class QueuedStatusSink : public IStatusSink {
 public:
  explicit QueuedStatusSink(std::function<void()> wake = {}) : wake_(std::move(wake)) {}
  void Post(const StatusPost& post) noexcept override;
  // Everything posted since the last call, oldest first.
  std::vector<StatusPost> TakeAll();

 private:
  std::function<void()> wake_;
  std::mutex lock_;
  std::vector<StatusPost> posts_;
};

}  // namespace Platform
