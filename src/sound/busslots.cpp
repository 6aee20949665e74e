/*
 * Keeps one requested bus per priority slot and sends the sound manager the bus of the lowest
 * occupied slot, or the default bus. The slot functions go through ActivateBus, which compares the
 * winner with g_lastActivatedBus so that an unchanged result sends nothing.
 */
#include "sound/busslots.h"

#include <algorithm>
#include <iterator>

#include "sound/gamesound_local.h"
#include "sound/soundman.h"

uint32_t g_activeBusses[kNumBusSlots] = {};
uint32_t g_defaultBusCrc = kDefaultBusCrc;
uint32_t g_lastActivatedBus = 0;
uint32_t g_savedBusCrc = kDefaultBusCrc;
int g_savedBusPriority = 0;

namespace {

int ClampSlot(int slot) { return std::clamp(slot, 0, kNumBusSlots - 1); }

// The first occupied slot from 0 upward, or -1.
int WinningSlot() {
  for (int slot = 0; slot < kNumBusSlots; ++slot)
    if (g_activeBusses[slot] != 0) return slot;
  return -1;
}

bool BusTableLoaded() { return g_pBus != nullptr; }

}  // namespace

void ActivateBus(uint32_t crc, int slot) {
  if (g_bDisableSound) return;
  // Storing 0 for the default bus frees the slot, so a default request cannot hide requests in
  // higher slots. With slots 2 and 7 occupied, slot 2 wins; requesting the default in slot 2 hands
  // over to slot 7.
  g_activeBusses[ClampSlot(slot)] = crc == g_defaultBusCrc ? 0 : crc;
  // Without a table the request stays in its slot and is weighed at the next call made with one.
  if (!BusTableLoaded()) return;
  const int winner = WinningSlot();
  const uint32_t bus = winner < 0 ? g_defaultBusCrc : g_activeBusses[winner];
  if (bus == g_lastActivatedBus) return;
  g_lastActivatedBus = bus;
  Velmora::SoundMan::Instance().ActivateBus(bus);
}

void DeactivateBus(uint32_t crc, int slot) {
  slot = ClampSlot(slot);
  if (g_activeBusses[slot] == crc) ActivateBus(0, slot);
}

bool IsBusActive(uint32_t crc) {
  return crc != 0 && std::find(std::begin(g_activeBusses), std::end(g_activeBusses), crc) != std::end(g_activeBusses);
}

void ResetBusses() {
  std::fill(std::begin(g_activeBusses), std::end(g_activeBusses), 0u);
  ActivateDefaultBusImmediate();
}

void ActivateDefaultBusImmediate() {
  if (!BusTableLoaded()) {
    g_lastActivatedBus = 0;
    return;
  }
  g_lastActivatedBus = g_defaultBusCrc;
  Velmora::SoundMan::Instance().ActivateBusImmediate(g_defaultBusCrc);
}

bool DefaultBusIsActive() { return g_lastActivatedBus == g_defaultBusCrc; }

void SaveCurrentBuss() {
  const int winner = WinningSlot();
  g_savedBusCrc = winner < 0 ? g_defaultBusCrc : g_activeBusses[winner];
  g_savedBusPriority = winner < 0 ? 0 : winner;
}

void RestoreLastBuss() { ActivateBus(g_savedBusCrc, g_savedBusPriority); }
