// Holds only what the scripted gags and the multiplayer round need so far.
#pragma once

#include <cstdint>

#include "corelib/math_vector.h"

class SceneNode;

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
  const SceneNode* pNode = nullptr;  // the node it follows, or null
  bool positional = false;
  bool vocal = false;

  uintptr_t GetCallbackData(int i) const { return i >= 0 && i < 3 ? cbData[i] : 0; }
  int GetCategory() const { return category; }
  uint32_t GetAliasCRC() const { return aliasCrc; }
};

}  // namespace Velmora

// A positional emitter: where a sound plays from.
struct SoundEmitter {
  CVector3 position{0.0f, 0.0f, 0.0f};
  SceneNode* pNode = nullptr;  // set: the sound follows this node instead
};

using PositionSoundEmitter = SoundEmitter;

// An emitter that follows a scene node.
struct SceneNodeSoundEmitter : SoundEmitter {
  void SetSceneNode(SceneNode* node) { pNode = node; }
};

// A request to play a sound alias; without an emitter it plays without a position.
struct SoundAliasEvent {
  SoundAliasEvent(uint32_t alias, float volume, const SoundEmitter* emitter)
      : aliasCrc(alias), volume(volume), pEmitter(emitter) {}

  // Plays the alias; the handle, 0 when it did not start.
  uint32_t SendEvent();
  // Stops a sound this kind of event started.
  static void EndEvent(uint32_t handle);

  uint32_t aliasCrc;
  float volume;
  const SoundEmitter* pEmitter;
  bool vocal = false;  // the speaker's lips move with the sound
  Velmora::SoundEventCB callback = nullptr;
  uintptr_t cbData[3] = {};
};
