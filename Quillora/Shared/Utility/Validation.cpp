// The validation registry and the IValidation flag and guard.
#include "Quillora/Shared/Utility/Validation.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "Quillora/Shared/Utility/VekException.h"

namespace {

// Line numbers that the registry's internal errors have always named.
constexpr int kRegisterClosedLine = 36;
constexpr int kInvalidateClosedLine = 67;
constexpr int kValidateClosedLine = 80;
constexpr int kIsInvalidatedClosedLine = 99;

struct Registry {
  std::recursive_mutex lock;
  // Entries of objects that unregister while the list is walked become null and are
  // swept once the outermost walk ends, so a walk never loses its place.
  std::vector<IValidation*> objects;
  int walkDepth = 0;
  bool hasHoles = false;
  std::vector<Platform::ThreadKey> workers;
  std::atomic<bool> closed{false};
};

// The registry itself is never freed (objects destroyed late at exit still reach it);
// the closer marks it closed when static objects are destroyed.
struct Closer {
  Registry* registry;
  ~Closer() { registry->closed.store(true); }
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;
  static Closer closer{registry};
  return *registry;
}

void ThrowIfClosed(Registry& registry, int line) {
  if (registry.closed.load()) ThrowInternalError("validation", line);
}

// The objects whose flag stops the worker and whose validation is the worker's to do.
bool IsHeededBy(const IValidation* object, Platform::ThreadKey worker) {
  return !object->IsThreadBound() || object->GetOwnerThread() == worker;
}

bool IsWorkerLocked(Registry& registry, Platform::ThreadKey thread) {
  return std::find(registry.workers.begin(), registry.workers.end(), thread) != registry.workers.end();
}

// Calls fn on every listed object, including objects listed by fn itself.
template <class Fn>
void Walk(Registry& registry, Fn&& fn) {
  ++registry.walkDepth;
  try {
    for (size_t i = 0; i < registry.objects.size(); ++i) {
      if (IValidation* object = registry.objects[i]) fn(object);
    }
  } catch (...) {
    --registry.walkDepth;
    throw;
  }
  if (--registry.walkDepth == 0 && registry.hasHoles) {
    std::erase(registry.objects, nullptr);
    registry.hasHoles = false;
  }
}

}  // namespace

IValidation::~IValidation() { UnregisterValidation(this); }

void IValidation::Validate() {
  Reload();
  m_invalid.store(false, std::memory_order_release);
}

bool IValidation::Invalidate() {
  if (IsWorkerThread()) return true;
  m_invalid.store(true, std::memory_order_release);
  return false;
}

void IValidation::GuardValidation() const {
  if (IsInvalid() && IsWorkerThread()) {
    ThrowVekException("The database has been modified by another application.", 0);
  }
}

void RegisterValidation(IValidation* object) {
  Registry& registry = TheRegistry();
  ThrowIfClosed(registry, kRegisterClosedLine);
  if (object == nullptr) return;
  std::lock_guard<std::recursive_mutex> guard(registry.lock);
  if (std::find(registry.objects.begin(), registry.objects.end(), object) == registry.objects.end()) {
    registry.objects.push_back(object);
  }
}

void UnregisterValidation(IValidation* object) {
  Registry& registry = TheRegistry();
  if (registry.closed.load() || object == nullptr) return;
  std::lock_guard<std::recursive_mutex> guard(registry.lock);
  auto it = std::find(registry.objects.begin(), registry.objects.end(), object);
  if (it == registry.objects.end()) return;
  if (registry.walkDepth > 0) {
    *it = nullptr;
    registry.hasHoles = true;
  } else {
    registry.objects.erase(it);
  }
}

void InvalidateAll() {
  Registry& registry = TheRegistry();
  ThrowIfClosed(registry, kInvalidateClosedLine);
  std::lock_guard<std::recursive_mutex> guard(registry.lock);
  Walk(registry, [](IValidation* object) { object->Invalidate(); });
}

void ValidateAll(Platform::NamedMutex& lock) {
  Registry& registry = TheRegistry();
  ThrowIfClosed(registry, kValidateClosedLine);
  Platform::NamedMutexLock tableLock(lock);
  std::lock_guard<std::recursive_mutex> guard(registry.lock);
  const Platform::ThreadKey self = Platform::CurrentThreadKey();
  if (!IsWorkerLocked(registry, self)) return;
  // Not the GUI's in-memory copies: the GUI may be reading them. A table shared with the
  // GUI is cleared here, or the worker would stay refused on it for good.
  Walk(registry, [self](IValidation* object) {
    if (IsHeededBy(object, self) && object->IsInvalid()) object->Validate();
  });
}

bool IsDatabaseInvalidated() {
  Registry& registry = TheRegistry();
  ThrowIfClosed(registry, kIsInvalidatedClosedLine);
  std::lock_guard<std::recursive_mutex> guard(registry.lock);
  const Platform::ThreadKey self = Platform::CurrentThreadKey();
  if (!IsWorkerLocked(registry, self)) return false;
  return std::any_of(registry.objects.begin(), registry.objects.end(), [self](IValidation* object) {
    return object != nullptr && IsHeededBy(object, self) && object->IsInvalid();
  });
}

bool IsWorkerThread(Platform::ThreadKey thread) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::recursive_mutex> guard(registry.lock);
  return IsWorkerLocked(registry, thread);
}

void RegisterWorkerThread(Platform::ThreadKey thread) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::recursive_mutex> guard(registry.lock);
  if (!IsWorkerLocked(registry, thread)) registry.workers.push_back(thread);
}
