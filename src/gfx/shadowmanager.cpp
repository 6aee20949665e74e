/*
 * Keeps one shared table of shadow casters as plain pointers, which are replaced or cleared but
 * never deleted here.
 */
#include "gfx/shadowmanager.h"

CShadowManager* CShadowManager::GetSingleton() {
  // The static's initialiser runs Init once, on the first call.
  static CShadowManager* s_pManager = [] {
    static CShadowManager manager;
    manager.Init();
    return &manager;
  }();
  return s_pManager;
}

void CShadowManager::Clear() {
  for (CAnimObject*& caster : m_apCasters) caster = nullptr;
}

void CShadowManager::Set(int slot, CAnimObject* caster) {
  if (slot >= 0 && slot < kNumSlots) m_apCasters[slot] = caster;
}

CAnimObject* CShadowManager::Get(int slot) const { return slot >= 0 && slot < kNumSlots ? m_apCasters[slot] : nullptr; }
