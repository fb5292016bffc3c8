// The validation registry: objects that cache table data, and the worker threads that
// must not use such an object once another thread has changed the data under it.
//
// When the GUI changes stored data it calls InvalidateAll: every listed object is flagged.
// On a registered worker thread the next record operation of a flagged object throws
// "The database has been modified by another application." (GuardValidation) and the pass
// is abandoned; the next pass calls ValidateAll under the table mutex, which makes every
// flagged object of that worker reload what it caches and clears the flags. Objects belong
// to the thread that constructed them: a worker never reloads the GUI's objects (the GUI
// may be using them at that moment), and their flags, which only workers heed, do not
// count for the worker's IsDatabaseInvalidated. Threads that are not workers ignore the
// flags.
//
// The flag is atomic (one thread sets it, another reads it). The registry's own lock is
// recursive and is taken inside the table mutex: an object's Reload may open or close
// tables, which register and unregister themselves while the list is being walked.
#pragma once

#include <atomic>

#include "Platform/NamedMutex.h"
#include "Platform/ThreadIdentity.h"

class IValidation {
 public:
  IValidation() : m_owner(Platform::CurrentThreadKey()) {}
  IValidation(const IValidation&) = delete;
  IValidation& operator=(const IValidation&) = delete;
  // Takes the object out of the registry if it is still listed. Classes that register
  // themselves must unregister in their own destructor too: by the time this one runs,
  // another thread could call Invalidate on a half-destroyed object.
  virtual ~IValidation();

  // Reload, then clear the flag.
  virtual void Validate();
  // Answers whether the calling thread is a worker; on any other thread sets the flag.
  virtual bool Invalidate();
  // Re-reads whatever the object caches.
  virtual void Reload() = 0;

  bool IsInvalid() const { return m_invalid.load(std::memory_order_acquire); }
  // The thread that constructed the object.
  Platform::ThreadKey GetOwnerThread() const { return m_owner; }

  // The guard of every record operation: throws a CVekException (code 0) with "The
  // database has been modified by another application." when the flag is set and the
  // calling thread is a worker.
  void GuardValidation() const;

 protected:
  std::atomic<bool> m_invalid{false};

 private:
  Platform::ThreadKey m_owner;
};

// Lists the object (once). After the registry is closed at exit: internal error validation(36).
void RegisterValidation(IValidation* object);
// Takes the object out; nothing after the registry is closed.
void UnregisterValidation(IValidation* object);
// IValidation::Invalidate on every listed object. Closed: internal error validation(67).
void InvalidateAll();
// On a worker thread: holds lock while every flagged object of that thread is validated.
// On other threads nothing changes. Closed: internal error validation(80).
void ValidateAll(Platform::NamedMutex& lock);
// The calling thread is a worker and at least one of its objects is flagged. Closed: internal error validation(99).
bool IsDatabaseInvalidated();

bool IsWorkerThread(Platform::ThreadKey thread = Platform::CurrentThreadKey());
// Worker threads are never taken out again.
void RegisterWorkerThread(Platform::ThreadKey thread = Platform::CurrentThreadKey());
