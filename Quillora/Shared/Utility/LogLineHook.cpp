// The log-line queue between the writing threads and the GUI thread.
#include "Quillora/Shared/Utility/LogLineHook.h"

#include <deque>
#include <memory>
#include <mutex>

namespace Shell {
namespace {

struct Queue {
  std::mutex lock;
  std::deque<std::string> lines;
  std::shared_ptr<std::function<void()>> wake;  // null: no application window
};

Queue& TheQueue() {
  static Queue* queue = new Queue;  // never freed: threads may log during exit
  return *queue;
}

}  // namespace

void OnLogLine(const std::string& line) {
  std::shared_ptr<std::function<void()>> wake;
  try {
    Queue& queue = TheQueue();
    std::lock_guard<std::mutex> guard(queue.lock);
    if (!queue.wake) return;
    if (queue.lines.size() >= kMaxQueuedLogLines) queue.lines.pop_front();
    queue.lines.push_back(line);
    wake = queue.wake;
  } catch (...) {
    return;  // out of memory: the line is lost, the writer carries on
  }
  try {
    (*wake)();
  } catch (...) {
    // The hook raises no error to the writer.
  }
}

void SetLogLineReceiver(std::function<void()> wake) {
  Queue& queue = TheQueue();
  std::lock_guard<std::mutex> guard(queue.lock);
  if (wake) {
    queue.wake = std::make_shared<std::function<void()>>(std::move(wake));
  } else {
    queue.wake.reset();
    queue.lines.clear();
  }
}

std::vector<std::string> TakeQueuedLogLines() {
  Queue& queue = TheQueue();
  std::lock_guard<std::mutex> guard(queue.lock);
  std::vector<std::string> lines(std::make_move_iterator(queue.lines.begin()),
                                 std::make_move_iterator(queue.lines.end()));
  queue.lines.clear();
  return lines;
}

}  // namespace Shell
