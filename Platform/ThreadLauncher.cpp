// The launcher thread: a queue of start requests served by one thread of normal priority.
#include "Platform/ThreadLauncher.h"

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <mutex>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "Platform/PlatformError.h"

namespace Platform {
namespace {

id_t CurrentThreadId() { return static_cast<id_t>(::syscall(SYS_gettid)); }

// A launcher first made from a lowered thread goes back to nice 0 when it has the right
// (CAP_SYS_NICE or room under RLIMIT_NICE); without it, it keeps the lowered value.
void ReturnToNormalPriority() {
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, CurrentThreadId());
  if (errno == 0 && nice > 0 && ::setpriority(PRIO_PROCESS, CurrentThreadId(), 0) != 0)
    PlatformErrorFromErrno(errno);
}

struct StartRequest {
  std::function<void()> body;
  std::promise<std::thread> started;
};

class Launcher {
 public:
  Launcher() {
    // Detached: the launcher lives as long as the process and waits idle at exit.
    std::thread(&Launcher::Run, this).detach();
  }

  std::thread Start(std::function<void()> body) {
    StartRequest request{std::move(body), {}};
    std::future<std::thread> started = request.started.get_future();
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_requests.push_back(&request);
    }
    m_wake.notify_one();
    return started.get();
  }

 private:
  void Run() {
    ReturnToNormalPriority();
    for (;;) {
      StartRequest* request = nullptr;
      {
        std::unique_lock<std::mutex> guard(m_lock);
        m_wake.wait(guard, [this] { return !m_requests.empty(); });
        request = m_requests.front();
        m_requests.pop_front();
      }
      try {
        request->started.set_value(std::thread(std::move(request->body)));
      } catch (...) {
        request->started.set_exception(std::current_exception());
      }
    }
  }

  std::mutex m_lock;
  std::condition_variable m_wake;
  std::deque<StartRequest*> m_requests;
};

Launcher& TheLauncher() {
  static Launcher* launcher = new Launcher;  // never freed: its thread outlives static data
  return *launcher;
}

}  // namespace

void PrepareThreadLauncher() { TheLauncher(); }

std::thread StartLauncherThread(std::function<void()> body) { return TheLauncher().Start(std::move(body)); }

}  // namespace Platform
