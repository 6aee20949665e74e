// Holds only what the alias selection asks so far: which bank slots hold a loaded bank.
#include "sound/bankman.h"

namespace Velmora {

BankMan& BankMan::Instance() {
  static BankMan s_instance;
  return s_instance;
}

bool BankMan::IsBankLoaded(uint32_t mask) const {
  for (int bit = 0; bit < 32; ++bit)
    if ((mask >> bit & 1u) && m_handles[bit + 1] != -12) return true;
  return false;
}

void BankMan::SetSlotHandle(int slot, int handle) {
  if (slot > 0 && slot < kNumSlots) m_handles[slot] = handle;
}

void BankMan::ClearSlots() {
  for (int& h : m_handles) h = -12;
}

}  // namespace Velmora
