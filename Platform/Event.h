// Events that threads wait on: manual reset (stays signalled until Reset, releases every
// waiter) or auto reset (one Wait consumes the signal).
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace Platform {

enum class EventReset { Manual, Auto };

class Event {
 public:
  explicit Event(EventReset mode, bool initiallySignalled = false);
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  // True when the event was (or became) signalled within the time-out; without one it
  // waits as long as it takes. An auto-reset event is reset by the wait that sees it.
  bool Wait(std::optional<std::chrono::milliseconds> timeout = std::nullopt);
  bool IsSignalled() const;

 private:
  const EventReset m_mode;
  mutable std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_signalled;
};

}  // namespace Platform
