#pragma once
// VyxValueWithHash: a collected value with a member table (objects, prototypes, variable frames
// and the built-in singletons).

#include "uimovie/nativehash.h"
#include "uimovie/vyxvalue_local.h"

class VyxValueWithHash : public VyxValueGC {
 public:
  VyxValueWithHash(VyxVirtualFunctionTable_Indices type, int hashCapacity) : VyxValueGC(type), m_hash(hashCapacity) {}

  VyxNativeHash* GetNativeHashVirtual() override { return &m_hash; }
  bool ContainsNativeHashVirtual() override { return true; }
  void DestroyGCPointers() override { m_hash.DestroyGCPointers(); }
  void RegisterReferences() override { m_hash.RegisterReferences(this); }

  VyxNativeHash m_hash;
};

// The base of the built-in singletons that live until the value system stops (Math, Key): counting
// them does nothing.
class VyxValueGlobalWithHash : public VyxValueWithHash {
 public:
  using VyxValueWithHash::VyxValueWithHash;
  void AddRef() override {}
  void Release() override {}
};
