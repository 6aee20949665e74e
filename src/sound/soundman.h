// Holds only what start-up, the level and frame loops and the scripted gags call so far.
#pragma once

#include <cstdint>

struct SoundAliasEvent;

namespace Velmora {

class SoundMan {
 public:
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
  static void ActivateBus(uint32_t bus, int mode);
  static void DeactivateBus(uint32_t bus);
  // The last alias started (0 for none); what the stand-in shows of its playback.
  static uint32_t s_lastAlias;
};

}  // namespace Velmora
