// Holds only what the scene's draw needs so far.
#include "gfx/shadowmanager.h"

CShadowManager* CShadowManager::GetSingleton() {
  static CShadowManager s_manager;
  return &s_manager;
}

void CShadowManager::Clear() {
  for (CAnimObject*& caster : m_apCasters) caster = nullptr;
}

void CShadowManager::Set(int slot, CAnimObject* caster) {
  if (slot >= 0 && slot < kNumSlots) m_apCasters[slot] = caster;
}

CAnimObject* CShadowManager::Get(int slot) const { return slot >= 0 && slot < kNumSlots ? m_apCasters[slot] : nullptr; }
