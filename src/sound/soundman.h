// Holds only what start-up, the level and frame loops, the scripted gags and the multiplayer
// round call so far.
#pragma once

#include <cstdint>

struct SoundAliasEvent;

namespace Velmora {

struct SoundEntry;

class SoundMan {
 public:
  static constexpr int kNumBusSlots = 8;

  static void Update(float dt);
  // Clears the scheduled sound events (scripting start-up and restart).
  static void InitializeScheduler();
  // Starts the alias; the handle of the playing sound, 0 when it cannot start (alias 0 names
  // no sound). The event's callback gets the start notice before this returns.
  static uint32_t SendEvent(const SoundAliasEvent& event);
  // Stops the sound without a notice. Unknown handles are ignored.
  static void RemoveSound(uint32_t handle);
  // The sound has played out: its end notice is given and its record dropped.
  static void FinishSound(uint32_t handle);
  static bool IsPlaying(uint32_t handle);
  // The record of a playing sound, or null.
  static const SoundEntry* FindSound(uint32_t handle);
  // Makes the bus active in one of 8 slots (the slot is clamped to 0-7).
  static void ActivateBus(uint32_t bus, int slot);
  // Clears the slot when it holds that bus.
  static void DeactivateBus(uint32_t bus, int slot);
  static bool IsBusActive(uint32_t bus);
  // The last alias started (0 for none); what the stand-in shows of its playback.
  static uint32_t s_lastAlias;
};

}  // namespace Velmora
