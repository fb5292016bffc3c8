// CSharedPointer: shared ownership by reference count, for objects with more than one
// holder (open table files, sorted indexes, MIME parts).
//
// Every copy descending from the same original uses a single counter; the object is
// deleted, through its virtual destructor, when the last copy goes. The count is atomic,
// so copies may be made and released on different threads, but the object itself is
// guarded by its owner's lock (for tables, the table mutex). Reaching through an empty
// pointer is an internal error and throws a CVekException rather than crashing.
#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>

#include "Quillora/Shared/Utility/VekException.h"

template <class T>
class CSharedPointer {
 public:
  CSharedPointer() = default;

  // Takes ownership; a null pointer gives an empty shared pointer.
  explicit CSharedPointer(T* object) : m_object(object) {
    static_assert(std::has_virtual_destructor_v<T>, "shared objects are deleted through their base");
    if (m_object != nullptr) m_count = new std::atomic<int32_t>(1);
  }

  CSharedPointer(const CSharedPointer& other) : m_object(other.m_object), m_count(other.m_count) {
    if (m_count != nullptr) m_count->fetch_add(1, std::memory_order_relaxed);
  }

  CSharedPointer& operator=(const CSharedPointer& other) {
    // Same object (also self-assignment): the count must not move, or releasing first
    // could delete the object that is about to be shared.
    if (m_object == other.m_object) return *this;
    Release();
    m_object = other.m_object;
    m_count = other.m_count;
    if (m_count != nullptr) m_count->fetch_add(1, std::memory_order_relaxed);
    return *this;
  }

  ~CSharedPointer() { Release(); }

  T* operator->() {
    if (m_object == nullptr) {
      ThrowVekException("cannot access class members: NULL pointer in T* operator-> () const", 0);
    }
    return m_object;
  }

  const T* operator->() const {
    if (m_object == nullptr) {
      ThrowVekException("cannot access class members: NULL pointer const T* operator-> () const", 0);
    }
    return m_object;
  }

  const T& operator*() const {
    if (m_object == nullptr) {
      ThrowVekException("cannot derefence: NULL pointer in const T& CSharedPointer::operator * () const", 0);
    }
    return *m_object;
  }

  T* Get() const { return m_object; }
  bool IsEmpty() const { return m_object == nullptr; }
  // The number of holders; 0 for an empty pointer.
  int32_t GetCount() const { return m_count != nullptr ? m_count->load() : 0; }

 private:
  void Release() {
    if (m_count == nullptr) return;
    if (m_count->fetch_sub(1, std::memory_order_acq_rel) == 1) {
      delete m_object;
      delete m_count;
    }
    m_object = nullptr;
    m_count = nullptr;
  }

  T* m_object = nullptr;
  std::atomic<int32_t>* m_count = nullptr;
};
