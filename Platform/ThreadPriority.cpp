// Per-thread nice values through setpriority on the thread's own id.
#include "Platform/ThreadPriority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "Platform/PlatformError.h"

namespace Platform {

namespace {

// On Linux PRIO_PROCESS with a thread id addresses that one thread.
id_t CurrentThreadId() { return static_cast<id_t>(::syscall(SYS_gettid)); }

}  // namespace

bool SetCurrentThreadNice(int nice) {
  if (::setpriority(PRIO_PROCESS, CurrentThreadId(), nice) != 0) {
    PlatformErrorFromErrno(errno);
    return false;
  }
  return true;
}

int GetCurrentThreadNice() {
  errno = 0;
  return ::getpriority(PRIO_PROCESS, CurrentThreadId());
}

}  // namespace Platform
