// Base of the physics kit: reference-counted objects, the kit's start and stop, its growable
// array and its shape-key type.
#pragma once

#include <algorithm>
#include <vector>

#include "platform/physkit/hkmath.h"

// Names one leaf of a shape collection (a triangle of a mesh, a child of a list).
using hkShapeKey = hkUint32;
constexpr hkShapeKey HK_INVALID_SHAPE_KEY = 0xffffffffu;

// Objects are reference counted: the creator holds the first reference, worlds and containing
// shapes take their own, and the last removeReference deletes the object.
class hkReferencedObject {
 public:
  hkReferencedObject() = default;
  hkReferencedObject(const hkReferencedObject&) = delete;
  hkReferencedObject& operator=(const hkReferencedObject&) = delete;

  void addReference() const { ++m_referenceCount; }
  // Deletes the object when the count reaches 0.
  void removeReference() const;
  int getReferenceCount() const { return m_referenceCount; }

 protected:
  virtual ~hkReferencedObject() = default;

 private:
  mutable int m_referenceCount = 1;
};

// Growable array with the kit's accessors; hits and contact lists are handed out in it.
template <class T>
class hkArray {
 public:
  int getSize() const { return static_cast<int>(m_data.size()); }
  bool isEmpty() const { return m_data.empty(); }
  // Index 0..getSize()-1; callers keep within range.
  T& operator[](int i) { return m_data[static_cast<size_t>(i)]; }
  const T& operator[](int i) const { return m_data[static_cast<size_t>(i)]; }
  void pushBack(const T& v) { m_data.push_back(v); }
  T& expandOne() { return m_data.emplace_back(); }
  // Removes element i keeping the order of the others; an index outside the array is ignored.
  void removeAtAndCopy(int i) {
    if (i >= 0 && i < getSize()) m_data.erase(m_data.begin() + i);
  }
  void clear() { m_data.clear(); }
  void clearAndDeallocate() { std::vector<T>().swap(m_data); }
  void reserve(int n) { m_data.reserve(static_cast<size_t>(std::max(n, 0))); }
  T* begin() { return m_data.data(); }
  T* end() { return m_data.data() + m_data.size(); }
  const T* begin() const { return m_data.data(); }
  const T* end() const { return m_data.data() + m_data.size(); }

 private:
  std::vector<T> m_data;
};

// The length of a world step, as actions and the character proxy are handed it.
struct hkStepInfo {
  hkReal m_deltaTime = 0.0f;     // seconds
  hkReal m_invDeltaTime = 0.0f;  // 1 / m_deltaTime
};

// The kit's memory hooks. When both are set before hkBaseSystem::init, the simulation's own
// aligned allocations go through them; objects the program creates use its operator new.
extern void* (*hkSystemMalloc)(int size, int alignment);
extern void (*hkSystemFree)(void* p);

class hkBaseSystem {
 public:
  static void init();
  static void quit();
};
