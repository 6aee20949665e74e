// Holds only what the scripted gags, the multiplayer round and the game objects need so far.
#pragma once

#include <cstdint>
#include <new>

#include "corelib/math_vector.h"
#include "sound/soundentry.h"
#include "sound/soundman.h"

class CMatrix;
class SceneNode;

// The azimuth of a point as heard by a listener standing at the matrix (rows right, front, up,
// position), as an unsigned 16-bit angle: 0 straight ahead, 16384 to the right, 32768 behind,
// 49152 to the left; 0 for a point on the listener's vertical axis.
uint16_t CalculateAzimuth(const CVector3& position, const CMatrix& listenerToWorld);
// CalculateAzimuth, or 0 while sound is disabled. The listener is given by its world matrix:
// this module links below the scene's nodes.
int GetAzimuth(const CVector3& position, const CMatrix& listenerToWorld);

// An emitter at a fixed place. No listener is known yet: no distance (-1) and azimuth 0.
class PositionSoundEmitter : public Velmora::SoundEmitter {
 public:
  void SetPosition(const CVector3& p) { m_position = p; }
  const CVector3& GetPosition() const { return m_position; }

  void Clone(Velmora::SoundEmitter* into) const override {
    if (into) new (into) PositionSoundEmitter(m_position);
  }
  float GetDistance() override { return -1.0f; }
  int GetAzimuth() const override { return 0; }
  SceneNode* GetObjRef() const override { return nullptr; }
  int GetType() override { return 1; }

  PositionSoundEmitter() = default;

 private:
  explicit PositionSoundEmitter(const CVector3& p) : m_position(p) {}
  CVector3 m_position{0.0f, 0.0f, 0.0f};
};

// An emitter that follows a scene node; no listener is known yet either. A soldier's dialogue
// emitter answers the soldier's lip-sync filter, which the manager adds to the voice.
class SceneNodeSoundEmitter : public Velmora::SoundEmitter {
 public:
  void SetSceneNode(SceneNode* node) { m_pNode = node; }
  // The node's lip-sync filter, as the game's speaker hook answers it; null without a node.
  const SNDFILTERDEF* GetFilterDef() const override;

  void Clone(Velmora::SoundEmitter* into) const override {
    if (!into) return;
    auto* copy = new (into) SceneNodeSoundEmitter();
    copy->m_pNode = m_pNode;
  }
  float GetDistance() override { return -1.0f; }
  int GetAzimuth() const override { return 0; }
  SceneNode* GetObjRef() const override { return m_pNode; }
  int GetType() override { return 0; }

 private:
  SceneNode* m_pNode = nullptr;
};

static_assert(sizeof(PositionSoundEmitter) <= Velmora::kGameEmitterSize);
static_assert(sizeof(SceneNodeSoundEmitter) <= Velmora::kGameEmitterSize);

// A request to play a sound alias; without an emitter it plays without a position.
struct SoundAliasEvent {
  SoundAliasEvent(uint32_t alias, float volume, const Velmora::SoundEmitter* emitter)
      : aliasCrc(alias), volume(volume), pEmitter(emitter) {}

  // Schedules the alias's entries with this event's emitter, callback (start and end), data and
  // vocal flag; the sound id, 0 when nothing was scheduled.
  uint32_t SendEvent();
  // Removes the sound without its end notice.
  static void EndEvent(uint32_t handle);

  uint32_t aliasCrc;
  float volume;
  const Velmora::SoundEmitter* pEmitter;
  bool vocal = false;  // the speaker's lips move with the sound
  float pitch = 1.0f;  // scales each entry's pitch
  Velmora::SoundEventCB callback = nullptr;
  uintptr_t cbData[3] = {};
};
