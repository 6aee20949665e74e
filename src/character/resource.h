#pragma once
// The reference-counted base of the animation system's shared objects (tasks, states,
// choreographers, character meshes) and the counting pointer that holds them.

#include <cstdint>

namespace Dornal {

class Resource {
 public:
  template <class T>
  class Pointer;

  Resource() = default;
  // A copy is a new object: its count starts at 0.
  Resource(const Resource&) : m_refCount(0) {}
  Resource& operator=(const Resource&) { return *this; }
  virtual ~Resource() = default;

  int32_t GetRefCount() const { return m_refCount; }
  void AddRef() { ++m_refCount; }
  // Destroys and frees the object when the last reference goes.
  void Release() {
    if (--m_refCount == 0) delete this;
  }

 private:
  int32_t m_refCount = 0;
};

// Copying or assigning adds a reference to the target; assignment takes the new reference
// before it drops the old one, so assigning a pointer to itself keeps its object.
template <class T>
class Resource::Pointer {
 public:
  Pointer() = default;
  Pointer(T* object) : m_pObject(object) { Acquire(); }  // NOLINT: pointers convert, as raw ones do
  Pointer(const Pointer& other) : Pointer(other.m_pObject) {}
  template <class U>
  Pointer(const Pointer<U>& other) : Pointer(other.get()) {}  // NOLINT
  ~Pointer() { Drop(); }

  Pointer& operator=(const Pointer& other) { return Assign(other.m_pObject); }
  Pointer& operator=(T* object) { return Assign(object); }

  T* get() const { return m_pObject; }
  T* operator->() const { return m_pObject; }
  T& operator*() const { return *m_pObject; }
  explicit operator bool() const { return m_pObject != nullptr; }

 private:
  void Acquire() {
    if (m_pObject) m_pObject->AddRef();
  }
  void Drop() {
    if (m_pObject) m_pObject->Release();
  }
  Pointer& Assign(T* object) {
    if (object) object->AddRef();
    T* old = m_pObject;
    m_pObject = object;
    if (old) old->Release();
    return *this;
  }

  T* m_pObject = nullptr;
};

}  // namespace Dornal
