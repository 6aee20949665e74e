// Holds only what the scripted gags and the multiplayer round call so far: eight bus request slots,
// kept as a record.
#pragma once

#include <cstdint>

inline constexpr int kNumBusSlots = 8;

// Makes the bus active in one of 8 slots (the slot is clamped to 0-7).
void ActivateBus(uint32_t crc, int slot);
// Clears the slot when it holds that bus.
void DeactivateBus(uint32_t crc, int slot);
bool IsBusActive(uint32_t crc);
