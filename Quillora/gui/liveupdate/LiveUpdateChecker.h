// CLiveUpdateChecker: asks the update service, on a thread of its own, whether a newer
// build exists.
//
// Start runs a thread that sends one GET of "<service address>?rev=<build>" (user agent
// "Tovelin Updater", through Platform/HttpGet.h). An answer with status 200 whose body is
// neither empty nor exactly "no" is news: the body is kept as the reply and the thread
// ends. Anything else (another status, an empty body, no connection) is nothing new and
// no error: the thread asks again after four hours unless it is stopped first. Stop asks
// the thread to end, aborts a request under way and waits for the thread; HasNews and
// GetReply tell what the last run found and are read after Stop. The destructor stops.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

// The service address of this build (a CMake setting, HTTPS by default).
std::string DefaultLiveUpdateAddress();

class CLiveUpdateChecker {
 public:
  static constexpr const char* kUserAgent = "Tovelin Updater";

  CLiveUpdateChecker(std::string serviceAddress, int buildNumber);
  ~CLiveUpdateChecker();
  CLiveUpdateChecker(const CLiveUpdateChecker&) = delete;
  CLiveUpdateChecker& operator=(const CLiveUpdateChecker&) = delete;

  void Start();
  void Stop();
  bool HasNews() const { return m_news.load(); }
  std::string GetReply() const;

  // The address a request goes to.
  std::string RequestAddress() const;
  // How many requests have ended (answered or failed) since construction: lets a caller
  // wait for an answer that is no news.
  int GetCompletedRequests() const { return m_completed.load(); }

 private:
  void Run();

  std::string m_address;
  int m_build;
  std::atomic<bool> m_news{false};
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_completed{0};
  std::thread m_thread;
  mutable std::mutex m_lock;  // guards m_reply, and with m_wake the four-hour wait
  std::condition_variable m_wake;
  std::string m_reply;
};
