// The two stop flags of the mail processing.
#include "Quillora/store/StopRequest.h"

#include <atomic>

namespace {

// The flags are separate, so making the server active again lowers only its own flag and leaves an
// exit request standing.
std::atomic<bool> g_serverStopRequested{false};
std::atomic<bool> g_exitRequested{false};

}  // namespace

bool IsStopRequested() {
  // Pairs with the release stores: a thread that sees a raised flag also sees what the raising
  // thread wrote before it.
  return g_serverStopRequested.load(std::memory_order_acquire) ||
         g_exitRequested.load(std::memory_order_acquire);
}

bool IsServerStopRequested() { return g_serverStopRequested.load(std::memory_order_acquire); }

bool IsExitRequested() { return g_exitRequested.load(std::memory_order_acquire); }

void SetServerStopRequested(bool requested) {
  g_serverStopRequested.store(requested, std::memory_order_release);
}

void SetExitRequested(bool requested) { g_exitRequested.store(requested, std::memory_order_release); }
