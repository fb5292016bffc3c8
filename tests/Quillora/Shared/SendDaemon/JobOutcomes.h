// Records what a sender tells about its jobs ("sent FILE", "failed FILE", "not started
// FILE", in the order told) and lets a test wait until enough have been told.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "Quillora/Shared/SendDaemon/MessageSender.h"

namespace senddaemon_test {

struct Outcomes : SendDaemon::IMessageSender_SendMessageEvents {
  void OnSendSucceeded(const std::string& file) override { Add("sent " + file); }
  void OnSendFailed(const std::string& file) override { Add("failed " + file); }
  void OnSendNotStarted(const std::string& file) override { Add("not started " + file); }
  void Add(const std::string& line) {
    std::lock_guard<std::mutex> guard(lock);
    lines.push_back(line);
    changed.notify_all();
  }
  // What was told once count outcomes are in, or after a minute, whatever came.
  std::vector<std::string> WaitFor(size_t count) {
    std::unique_lock<std::mutex> guard(lock);
    changed.wait_for(guard, std::chrono::seconds(60), [&] { return lines.size() >= count; });
    return lines;
  }
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> lines;
};

}  // namespace senddaemon_test
