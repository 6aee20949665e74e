// Holds only what the scripted gags need so far.
#pragma once

#include <cstdint>

#include "corelib/math_vector.h"

namespace Velmora {

struct SoundEntry;

// Notices a playing sound gives its owner.
enum SoundCBEventCode : int { SOUND_CB_START = 1, SOUND_CB_END = 2 };
using SoundEventCB = void (*)(SoundEntry* entry, SoundCBEventCode code);

// A sound manager record of one playing sound; the callback data is what the sender put in
// its event.
struct SoundEntry {
  uint32_t handle = 0;
  uint32_t aliasCrc = 0;
  int category = 0;
  SoundEventCB callback = nullptr;
  uintptr_t cbData[3] = {};
};

}  // namespace Velmora

// A positional emitter: where a sound plays from.
struct SoundEmitter {
  CVector3 position;
};

// A request to play a sound alias.
struct SoundAliasEvent {
  SoundAliasEvent(uint32_t alias, float volume, const SoundEmitter* emitter)
      : aliasCrc(alias), volume(volume), pEmitter(emitter) {}

  uint32_t aliasCrc;
  float volume;
  const SoundEmitter* pEmitter;
  Velmora::SoundEventCB callback = nullptr;
  uintptr_t cbData[3] = {};
};
