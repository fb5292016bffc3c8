// A sender for the tests of the job line: every Send waits until the test lets it end
// (Release, one job each, in order), or until a stop; the job numbered `failing` fails.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Quillora/Shared/SendDaemon/MessageSender.h"

namespace senddaemon_test {

class HeldSender : public SendDaemon::CMessageSender {
 public:
  HeldSender() : CMessageSender(true) {}
  ~HeldSender() override { StopThread(); }
  bool Send(SendDaemon::CConfiguration*, const std::string&, const std::string&, const std::string&) override {
    const int number = ++started;
    WaitForStopRequest(std::chrono::hours(1), [&] { return released.load() >= number; });
    return !IsStopRequested() && number != failing.load();
  }
  void Release() {
    ++released;
    WakeWaits();
  }
  // Waits (generously) until the job numbered count has started.
  void WaitUntilStarted(int count) {
    for (int i = 0; i < 20000 && started.load() < count; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(started.load(), count);
  }
  bool Disconnect() override { return true; }
  std::string GetName() const override { return "HeldSender"; }
  void LogInfo(const std::string&) override {}
  void LogError(const std::string&) override {}
  void LogWarning(const std::string&) override {}
  void LogVerbose(const std::string&) override {}
  void LogDebug(const std::string&) override {}

  std::atomic<int> started{0};
  std::atomic<int> released{0};
  std::atomic<int> failing{0};
};

}  // namespace senddaemon_test
