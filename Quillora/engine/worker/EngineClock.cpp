// The engine's replaceable wall clock.
#include "Quillora/engine/worker/EngineClock.h"

#include <atomic>

namespace {

std::atomic<std::time_t (*)()> g_clock{nullptr};

}  // namespace

std::time_t EngineNow() {
  // One load into a local, so a concurrent reset to nullptr cannot fall between the null test and
  // the call.
  std::time_t (*clock)() = g_clock.load(std::memory_order_acquire);
  return clock != nullptr ? clock() : std::time(nullptr);
}

void SetEngineClock(std::time_t (*clock)()) { g_clock.store(clock, std::memory_order_release); }
