#include "platform/physkit/hkbase.h"

#include <LinearMath/btAlignedAllocator.h>

#include "platform/physkit/physkit_local.h"

void* (*hkSystemMalloc)(int size, int alignment) = nullptr;
void (*hkSystemFree)(void* p) = nullptr;

namespace {

bool s_hooksInstalled = false;

void* hookAlloc(size_t size, int alignment) {
  if (size > 0x7fffffffu) {
    physkit::debugPrint("physkit: allocation of %zu bytes refused\n", size);
    return nullptr;
  }
  return hkSystemMalloc(static_cast<int>(size), alignment);
}

void hookFree(void* p) { hkSystemFree(p); }

}  // namespace

void hkReferencedObject::removeReference() const {
  if (--m_referenceCount == 0) delete this;
}

void hkBaseSystem::init() {
  // The hooks are installed once and kept: memory handed out through them must also go back
  // through them, even after a quit.
  if (!s_hooksInstalled && hkSystemMalloc && hkSystemFree) {
    btAlignedAllocSetCustomAligned(hookAlloc, hookFree);
    s_hooksInstalled = true;
  }
}

void hkBaseSystem::quit() {}
