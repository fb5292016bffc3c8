// Manual- and auto-reset events over a mutex and a condition variable.
#include "Platform/Event.h"

namespace Platform {

// One flag under a mutex carries the whole state: Set and Reset change it, and Wait tests it under
// the same lock, so a Set that comes before the Wait still counts and a spurious wake-up releases
// nobody.
Event::Event(EventReset mode, bool initiallySignalled) : m_mode(mode), m_signalled(initiallySignalled) {}

void Event::Set() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_signalled = true;
  }
  if (m_mode == EventReset::Manual)
    m_changed.notify_all();
  else
    m_changed.notify_one();
}

void Event::Reset() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_signalled = false;
}

bool Event::Wait(std::optional<std::chrono::milliseconds> timeout) {
  std::unique_lock<std::mutex> guard(m_lock);
  const auto signalled = [this] { return m_signalled; };
  if (!timeout)
    m_changed.wait(guard, signalled);
  else if (!m_changed.wait_for(guard, *timeout, signalled))
    return false;
  // The lock is still held here, so one waiter takes the signal; two Sets before a Wait release
  // one Wait.
  if (m_mode == EventReset::Auto) m_signalled = false;
  return true;
}

bool Event::IsSignalled() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_signalled;
}

}  // namespace Platform
