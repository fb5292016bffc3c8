// The update check's thread.
#include "Quillora/gui/liveupdate/LiveUpdateChecker.h"

#include <chrono>

#include "Platform/HttpGet.h"

#ifndef QUILLORA_LIVE_UPDATE_ADDRESS
#error "QUILLORA_LIVE_UPDATE_ADDRESS is set by the build"
#endif

namespace {
// Polls a web address on a worker thread until a reply counts as news or Stop is called. Start and
// Stop control the thread, while Run passes its results back through atomics and a reply guarded
// by m_lock. This is the pause between two requests.
constexpr std::chrono::hours kRetryAfter{4};
}

std::string DefaultLiveUpdateAddress() { return QUILLORA_LIVE_UPDATE_ADDRESS; }

CLiveUpdateChecker::CLiveUpdateChecker(std::string serviceAddress, int buildNumber)
    : m_address(std::move(serviceAddress)), m_build(buildNumber) {}

CLiveUpdateChecker::~CLiveUpdateChecker() { Stop(); }

std::string CLiveUpdateChecker::RequestAddress() const { return m_address + "?rev=" + std::to_string(m_build); }

void CLiveUpdateChecker::Start() {
  Stop();  // one thread at a time
  m_stop = false;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_reply.clear();
  }
  m_thread = std::thread([this] { Run(); });
}

void CLiveUpdateChecker::Stop() {
  // A thread that ended by itself after news is still joinable, so it is joined here too; Start
  // could not assign a new thread over it.
  if (!m_thread.joinable()) return;
  {
    // Under the lock: the thread either sees the flag before it waits or gets the wake.
    std::lock_guard<std::mutex> lock(m_lock);
    m_stop = true;
  }
  m_wake.notify_all();
  m_thread.join();
}

std::string CLiveUpdateChecker::GetReply() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_reply;
}

void CLiveUpdateChecker::Run() {
  m_news = false;
  Platform::HttpGetOptions options;
  options.userAgent = kUserAgent;
  options.stop = &m_stop;
  while (!m_stop) {
    Platform::HttpGetAnswer answer;
    const bool ok = Platform::HttpGetText(RequestAddress(), options, answer);
    const bool news = ok && !answer.body.empty() && answer.body != "no";
    // Locked after the request, so GetReply and Stop are not held up while the network is slow.
    std::unique_lock<std::mutex> lock(m_lock);
    m_reply = answer.body;
    m_news = news;
    ++m_completed;
    if (news) return;
    m_wake.wait_for(lock, kRetryAfter, [this] { return m_stop.load(); });
  }
}
