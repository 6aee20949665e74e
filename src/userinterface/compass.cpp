// Holds only what the soldiers and the heads-up display need so far.
#include "userinterface/compass.h"

namespace hud {

int Compass::AddCompassBead(uint32_t id, int kind, const CVector3& position, int /*unused*/, SceneNode* followed) {
  for (int slot = 0; slot < kNumBeads; ++slot) {
    Bead& bead = m_beads[slot];
    if (bead.used) continue;
    bead.used = true;
    bead.id = id;
    bead.kind = kind;
    bead.position = position;
    bead.followed = followed;
    return slot;
  }
  return kNoSlot;
}

void Compass::RemoveCompassBead(uint32_t id) {
  for (Bead& bead : m_beads) {
    if (bead.used && bead.id == id) bead.Clear();
  }
}

void Compass::Bead::Clear() {
  used = false;
  id = 0;
  kind = 0;
  position = CVector3(0.0f, 0.0f, 0.0f);
  followed = nullptr;
}

Compass::Bead* Compass::GetBeadObject(int slot) {
  if (slot < 0 || slot >= kNumBeads || !m_beads[slot].used) return nullptr;
  return &m_beads[slot];
}

int Compass::GetNumBeads() const {
  int n = 0;
  for (const Bead& bead : m_beads) n += bead.used ? 1 : 0;
  return n;
}

}  // namespace hud
