// Holds only what the alias selection asks so far: which bank slots hold a loaded bank.
#pragma once

#include <cstdint>

namespace Velmora {

class BankMan {
 public:
  static constexpr int kNumSlots = 33;  // slot 0 unused; bit k of a bank mask names slot k + 1

  static BankMan& Instance();

  // True when a bit of the mask names a slot that holds a bank.
  bool IsBankLoaded(uint32_t mask) const;
  // Records the bank handle a slot holds (-12: empty).
  void SetSlotHandle(int slot, int handle);
  void ClearSlots();

 private:
  int m_handles[kNumSlots] = {-12, -12, -12, -12, -12, -12, -12, -12, -12, -12, -12, -12, -12, -12, -12, -12, -12,
                              -12, -12, -12, -12, -12, -12, -12, -12, -12, -12, -12, -12, -12, -12, -12, -12};
};

}  // namespace Velmora
