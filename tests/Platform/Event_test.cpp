/*
 * Checks that a manual event stays set until it is reset, that one wait uses up an automatic
 * event, and that a set wakes a waiting thread.
 */
#include "Platform/Event.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(Event, ManualStaysSignalledAndAutoIsTakenByOneWait) {
  Platform::Event manual(Platform::EventReset::Manual);
  EXPECT_FALSE(manual.Wait(0ms));
  manual.Set();
  EXPECT_TRUE(manual.Wait(0ms));
  EXPECT_TRUE(manual.Wait(0ms));
  manual.Reset();
  EXPECT_FALSE(manual.IsSignalled());

  Platform::Event automatic(Platform::EventReset::Auto, true);
  EXPECT_TRUE(automatic.Wait(0ms));
  EXPECT_FALSE(automatic.Wait(0ms));
}

TEST(Event, ASetReleasesAWaiterOnAnotherThread) {
  Platform::Event event(Platform::EventReset::Auto);
  std::atomic<bool> woke{false};
  std::thread waiter([&] {
    event.Wait();
    woke = true;
  });
  std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(woke.load());
  event.Set();
  waiter.join();
  EXPECT_TRUE(woke.load());
  // The waiter's own wait took the signal, so none is left for a later one.
  EXPECT_FALSE(event.IsSignalled());
}

}  // namespace
