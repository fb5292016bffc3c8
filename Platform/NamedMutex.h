// Named mutexes: every handle of one name in this process is the same lock.
//
// The lock belongs to a thread, not to a handle, and its owner may take it again through
// any handle of the name (a record cursor locks through its own handle while its table
// already holds the lock through another); each Lock needs its Unlock. Waits never time
// out unless a time-out is given. One running instance per data folder is guaranteed by
// the instance mutex, so these locks are in-process only; the instance mutex itself also
// excludes other processes through TakeInstanceMutex below.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Platform {

class NamedMutex {
 public:
  // Opens a handle of the named lock, not owned (the lock is made on the first open).
  explicit NamedMutex(std::string name);
  // Releases whatever this handle still holds on the calling thread, so a forgotten
  // unlock on an error path cannot leave the lock owned by a thread that has moved on.
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // Takes the lock; without a time-out it waits as long as it takes. Returns false only
  // when the time-out passed (last platform error: wait time-out, 258).
  bool Lock(std::optional<std::chrono::milliseconds> timeout = std::nullopt);
  // Gives back one level taken through this handle by the calling thread; false (and
  // nothing changes) when this handle holds none.
  bool Unlock();

  bool IsOwnedByCurrentThread() const;
  const std::string& Name() const { return name_; }

  struct State;

 private:
  std::string name_;
  std::shared_ptr<State> state_;
  int heldByThisHandle_ = 0;  // levels this handle took (only its owner thread changes it)
};

// RAII lock of a named mutex, released when it goes out of scope.
class NamedMutexLock {
 public:
  // lockNow false: construct unlocked and call Lock later (with a time-out if wanted).
  explicit NamedMutexLock(NamedMutex& mutex, bool lockNow = true);
  ~NamedMutexLock();
  NamedMutexLock(const NamedMutexLock&) = delete;
  NamedMutexLock& operator=(const NamedMutexLock&) = delete;

  bool Lock(std::optional<std::chrono::milliseconds> timeout = std::nullopt);
  void Unlock();
  bool IsLocked() const { return locked_; }

 private:
  NamedMutex& mutex_;
  bool locked_ = false;
};

// The mutex whose holder is the one running instance of the program for a data folder.
inline constexpr const char* kInstanceMutexName = "Brandvik.Quillora.3.InstancePresent";

enum class InstanceMutexResult {
  Taken,                 // this process now holds it (or already did)
  HeldByAnotherProcess,  // another process of this data folder holds it
  Failed,                // the lock file could not be opened; last platform error says why
};

// The cross-process side of a named mutex: an fcntl write lock on "<folder>/<name>.lock"
// (mode 0600, never through a symbolic link), held on the open file description, so that
// another descriptor of the same file opened and closed in this process does not drop it.
// The descriptor stays open for the rest of the process, one per name; a second call for
// a name this process holds answers Taken and does nothing. The lock goes when the
// process ends.
InstanceMutexResult TakeInstanceMutex(const std::string& name, const std::string& folder);

}  // namespace Platform
