// Pauses of a long step; see GiveWay.h.
#include "Quillora/engine/rulespass/GiveWay.h"

#include <thread>

bool GiveWayToOtherThreads() {
  using Clock = std::chrono::steady_clock;
  // The first call of a thread starts its stretch of work.
  thread_local Clock::time_point stretchStart = Clock::now();
  const Clock::time_point now = Clock::now();
  if (now - stretchStart < kWorkBetweenPauses) return false;
  std::this_thread::sleep_for(kGiveWayPause);
  stretchStart = Clock::now();
  return true;
}
