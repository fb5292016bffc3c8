// The pauses of a long step come from the time worked, never from the number of calls.
#include "Quillora/engine/rulespass/GiveWay.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

TEST(GiveWay, PausesOncePerStretchOfWorkWhateverTheNumberOfCalls) {
  // A thread of its own: its stretch of work starts at its first call.
  std::thread([] {
    GiveWayToOtherThreads();
    // A burst of calls: at most one pause for each stretch that went by meanwhile.
    int pauses = 0;
    Clock::time_point start = Clock::now();
    for (int i = 0; i < 100000; ++i) pauses += GiveWayToOtherThreads() ? 1 : 0;
    EXPECT_LE(pauses, (Clock::now() - start) / kWorkBetweenPauses + 1);

    // Calls all through several stretches of work: the thread does pause, but never more
    // often than once a stretch.
    pauses = 0;
    start = Clock::now();
    while (Clock::now() - start < 4 * kWorkBetweenPauses) pauses += GiveWayToOtherThreads() ? 1 : 0;
    EXPECT_GE(pauses, 1);
    EXPECT_LE(pauses, (Clock::now() - start) / kWorkBetweenPauses + 1);
  }).join();
}

}  // namespace
