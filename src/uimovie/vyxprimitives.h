#pragma once
// The values without collection that are not strings: the pooled booleans, integers and floats,
// the undefined and extern singletons, and the register and lookup entries of constant tables.

#include <cstdint>

#include "uimovie/vyxvalue_local.h"

// A value class with a free list: killing an object only puts it on its class's list, making one
// takes the list's first object before allocating, and ClearPool returns the whole list to the
// allocator (after a collection).
template <class Self, class T, VyxVirtualFunctionTable_Indices kType>
class VyxPooledValue : public VyxValueNoGC {
 public:
  static inline Self* spFirstFree = nullptr;

  // A new value, queued on the release vector with count 0.
  static Self* Create(T value) {
    Self* made = spFirstFree;
    if (made) {
      spFirstFree = made->m_pNextFree;
      made->setRefCount(0);
      made->QueueForRelease();
    } else {
      made = new Self();
    }
    made->m_value = value;
    return made;
  }

  static void ClearPool() {
    while (spFirstFree) {
      Self* dead = spFirstFree;
      spFirstFree = dead->m_pNextFree;
      dead->DestroyGCPointers();
      delete dead;
    }
  }

  void ForceDelete() override { ReturnToPool(); }
  void DeleteThis() override { ReturnToPool(); }

  T GetValue() const { return m_value; }

 protected:
  VyxPooledValue() : VyxValueNoGC(kType), m_value() {}

 private:
  void ReturnToPool() {
    m_pNextFree = spFirstFree;
    spFirstFree = static_cast<Self*>(this);
  }

  // The value while live, the next free object while on the free list.
  union {
    T m_value;
    Self* m_pNextFree;
  };
};

class VyxBoolean final : public VyxPooledValue<VyxBoolean, int32_t, kVyxTypeBoolean> {};
class VyxInteger final : public VyxPooledValue<VyxInteger, int32_t, kVyxTypeInteger> {};
class VyxFloat final : public VyxPooledValue<VyxFloat, float, kVyxTypeFloat> {};

// The undefined value: made with its defined bit clear; counting does nothing.
class VyxNone final : public VyxValueNoGC {
 public:
  VyxNone();
  void AddRef() override {}
  void Release() override {}
};

// The extern value: member sets on it go to the game as texts through callback slot 15.
class VyxExtern final : public VyxValueNoGC {
 public:
  VyxExtern() : VyxValueNoGC(kVyxTypeExtern) {}
  void AddRef() override {}
  void Release() override {}
  int objectMemberSet(VyxValue* self, const QelStringC* name, VyxValue* value) override;
};

// A constant-table entry naming a register.
class VyxRegister final : public VyxValueNoGC {
 public:
  explicit VyxRegister(uint32_t number) : VyxValueNoGC(kVyxTypeRegister), m_number(number) {}
  uint32_t m_number;
};

// A constant-table entry naming a constant-pool string.
class VyxLookup final : public VyxValueNoGC {
 public:
  explicit VyxLookup(uint32_t number) : VyxValueNoGC(kVyxTypeLookup), m_number(number) {}
  uint32_t m_number;
};
