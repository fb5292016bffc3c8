// A number that names the calling thread for the life of the process.
//
// System thread ids are reused once a thread ends, so a table keyed by them would hand a
// new thread the job number, worker flag or error text of a dead one. This number is
// taken from a process-wide counter the first time a thread asks and is never given out
// again.
#pragma once

#include <atomic>
#include <cstdint>

namespace Platform {

using ThreadKey = uint64_t;

inline ThreadKey CurrentThreadKey() {
  static std::atomic<ThreadKey> next{1};
  thread_local const ThreadKey key = next.fetch_add(1, std::memory_order_relaxed);
  return key;
}

}  // namespace Platform
