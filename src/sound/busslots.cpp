// Holds only what the scripted gags and the multiplayer round call so far: eight bus request slots,
// kept as a record.
#include "sound/busslots.h"

#include <algorithm>
#include <iterator>

namespace {

uint32_t s_busSlots[kNumBusSlots] = {};

}  // namespace

void ActivateBus(uint32_t crc, int slot) { s_busSlots[std::clamp(slot, 0, kNumBusSlots - 1)] = crc; }

void DeactivateBus(uint32_t crc, int slot) {
  uint32_t& held = s_busSlots[std::clamp(slot, 0, kNumBusSlots - 1)];
  if (held == crc) held = 0;
}

bool IsBusActive(uint32_t crc) {
  return crc != 0 && std::find(std::begin(s_busSlots), std::end(s_busSlots), crc) != std::end(s_busSlots);
}
