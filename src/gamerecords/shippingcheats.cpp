// Holds only what start-up and the level and frame loops call so far.
#include "gamerecords/shippingcheats.h"

CShippingCheats g_cheats;

void CShippingCheats::Reset() {
  for (uint32_t& s : m_switch) s = 0;
  m_switch[kGodLocked] = 1;
  m_switch[kAmmoLocked] = 1;
}
