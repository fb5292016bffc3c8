// Named mutexes: one recursive, thread-owned lock per name, plus the fcntl-held instance lock.
#include "Platform/NamedMutex.h"

#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <unistd.h>

#include "Platform/PlatformError.h"
#include "Platform/ThreadIdentity.h"

namespace Platform {

struct NamedMutex::State {
  std::mutex guard;
  std::condition_variable released;
  // The owner's never-reused thread key: a new thread that inherits a dead owner's system
  // id must not find itself holding that owner's lock. 0: free (keys start at 1).
  ThreadKey owner = 0;
  int depth = 0;
};

namespace {

// Locks live as long as the process: the program uses a handful of fixed names, and a
// handle opened later must find the same lock that an earlier one may still hold.
std::shared_ptr<NamedMutex::State> OpenState(const std::string& name) {
  static std::mutex registryGuard;
  static std::map<std::string, std::shared_ptr<NamedMutex::State>> registry;
  std::lock_guard<std::mutex> lock(registryGuard);
  auto& slot = registry[name];
  if (!slot) slot = std::make_shared<NamedMutex::State>();
  return slot;
}

}  // namespace

NamedMutex::NamedMutex(std::string name) : name_(std::move(name)), state_(OpenState(name_)) {}

NamedMutex::~NamedMutex() {
  while (heldByThisHandle_ > 0 && IsOwnedByCurrentThread()) Unlock();
}

bool NamedMutex::Lock(std::optional<std::chrono::milliseconds> timeout) {
  const ThreadKey me = CurrentThreadKey();
  std::unique_lock<std::mutex> lock(state_->guard);
  auto isFree = [&] { return state_->owner == 0 || state_->owner == me; };
  if (timeout) {
    if (!state_->released.wait_for(lock, *timeout, isFree)) {
      SetLastPlatformError(kErrorWaitTimeout);
      return false;
    }
  } else {
    state_->released.wait(lock, isFree);
  }
  state_->owner = me;
  ++state_->depth;
  ++heldByThisHandle_;
  return true;
}

bool NamedMutex::Unlock() {
  const ThreadKey me = CurrentThreadKey();
  {
    std::lock_guard<std::mutex> lock(state_->guard);
    if (state_->owner != me || heldByThisHandle_ == 0) return false;
    --heldByThisHandle_;
    if (--state_->depth > 0) return true;
    state_->owner = 0;
  }
  state_->released.notify_one();
  return true;
}

bool NamedMutex::IsOwnedByCurrentThread() const {
  std::lock_guard<std::mutex> lock(state_->guard);
  return state_->owner == CurrentThreadKey();
}

NamedMutexLock::NamedMutexLock(NamedMutex& mutex, bool lockNow) : mutex_(mutex) {
  if (lockNow) Lock();
}

NamedMutexLock::~NamedMutexLock() { Unlock(); }

bool NamedMutexLock::Lock(std::optional<std::chrono::milliseconds> timeout) {
  if (locked_) return true;
  locked_ = mutex_.Lock(timeout);
  return locked_;
}

void NamedMutexLock::Unlock() {
  if (locked_) mutex_.Unlock();
  locked_ = false;
}

InstanceMutexResult TakeInstanceMutex(const std::string& name, const std::string& folder) {
  static std::mutex guard;
  static std::map<std::string, int> heldDescriptors;  // kept open until the process ends
  std::lock_guard<std::mutex> lock(guard);
  if (heldDescriptors.count(name) != 0) return InstanceMutexResult::Taken;

  std::string path = folder;
  if (!path.empty() && path.back() != '/') path += '/';
  path += name + ".lock";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    PlatformErrorFromErrno(errno);
    return InstanceMutexResult::Failed;
  }
  struct flock request {};
  request.l_type = F_WRLCK;
  request.l_whence = SEEK_SET;
  request.l_start = 0;
  request.l_len = 0;  // the whole file
  request.l_pid = 0;  // required of open-file-description locks
  // An open-file-description lock belongs to this descriptor alone: a classic POSIX
  // record lock would silently drop when any other descriptor of the lock file in this
  // process closes (a backup or archive of the data folder reading every file), letting
  // a second instance start. Both kinds of lock exclude each other, so an older kernel
  // without them falls back to the classic one.
  int result = -1;
#ifdef F_OFD_SETLK
  result = ::fcntl(fd, F_OFD_SETLK, &request);
  if (result != 0 && errno == EINVAL) result = ::fcntl(fd, F_SETLK, &request);
#else
  result = ::fcntl(fd, F_SETLK, &request);
#endif
  if (result != 0) {
    const int err = errno;
    ::close(fd);
    if (err == EACCES || err == EAGAIN) {
      SetLastPlatformError(kErrorAlreadyExists);
      return InstanceMutexResult::HeldByAnotherProcess;
    }
    PlatformErrorFromErrno(err);
    return InstanceMutexResult::Failed;
  }
  heldDescriptors[name] = fd;
  return InstanceMutexResult::Taken;
}

}  // namespace Platform
