#pragma once
// Playing a sound alias by its CRC, with or without a position: the generic alias event and its
// script and script-dialogue variants, the two emitters the game places sounds with (a scene node
// it follows, or a fixed point), and the azimuth of a point as a listener hears it.

#include <cfloat>
#include <cstdint>

#include "corelib/math_vector.h"
#include "scene/scenenode.h"
#include "scene/weakptr.h"
#include "sound/soundentry.h"
#include "sound/soundevent_local.h"
#include "system/znk_list.h"

class CAnimObject;

// The azimuth of a point as heard by the listener node, as an unsigned 16-bit angle: 0 straight
// ahead, 16384 to the right, 32768 behind, 49152 to the left; 0 for a point on the listener's
// vertical axis.
unsigned short CalculateAzimuth(const CVector3& position, const SceneNode* listener);
// Nothing while sound is disabled; each result only when asked for (the distance truncated).
void GetAzimuthAndDistance(const CVector3& position, const SceneNode* listener, unsigned short* azimuth,
                           unsigned short* distance);
// CalculateAzimuth, or 0 while sound is disabled.
int GetAzimuth(const CVector3& position, const SceneNode* listener);

// The distance an emitter reports when there is nothing to hear it from: out of every range.
inline constexpr float kNoListenerDistance = FLT_MAX;

// An emitter at a fixed place, heard from the avatar closest to it.
class PositionSoundEmitter : public Velmora::SoundEmitter {
 public:
  PositionSoundEmitter() = default;
  explicit PositionSoundEmitter(const CVector3& p) : m_position(p) {}

  void SetPosition(const CVector3& p) { m_position = p; }
  const CVector3& GetPosition() const { return m_position; }

  void Clone(Velmora::SoundEmitter* into) const override {
    if (into) new (into) PositionSoundEmitter(m_position);
  }
  // 0 without an avatar; sets the occluded flag for a point outside the active occlusion volume.
  float GetDistance() override;
  int GetAzimuth() const override;
  SceneNode* GetObjRef() const override { return nullptr; }
  int GetType() override { return 1; }

 private:
  CVector3 m_position{0.0f, 0.0f, 0.0f};
};

// An emitter that follows a scene node for as long as the node exists.
class SceneNodeSoundEmitter : public Velmora::SoundEmitter {
 public:
  SceneNodeSoundEmitter() = default;
  explicit SceneNodeSoundEmitter(SceneNode* node) { SetSceneNode(node); }
  SceneNodeSoundEmitter(const SceneNodeSoundEmitter&) = delete;
  SceneNodeSoundEmitter& operator=(const SceneNodeSoundEmitter&) = delete;

  // Leaves the old node and observes the new one (null: none).
  void SetSceneNode(SceneNode* node) { m_node.Set(node); }

  void Clone(Velmora::SoundEmitter* into) const override {
    if (into) new (into) SceneNodeSoundEmitter(m_node.Get());
  }
  // The largest float once the node is gone or no avatar hears it.
  float GetDistance() override;
  // 0 once the node is gone or no avatar hears it.
  int GetAzimuth() const override;
  SceneNode* GetObjRef() const override { return m_node.Get(); }
  int GetType() override { return 0; }
  // A soldier's lip-sync filter, which moves its jaw with the voice; null for any other node.
  const SNDFILTERDEF* GetFilterDef() const override;

 private:
  WeakPtr<SceneNode, SUBJECT_DESTROYED> m_node;
};

static_assert(sizeof(PositionSoundEmitter) <= Velmora::kGameEmitterSize);
static_assert(sizeof(SceneNodeSoundEmitter) <= Velmora::kGameEmitterSize);

// Plays the entries of one alias as one sound.
class SoundAliasEvent : public Velmora::SoundEvent {
 public:
  SoundAliasEvent(uint32_t alias, float pitchMultiplier, Velmora::SoundEmitter* emitter)
      : m_aliasCrc(alias), m_pitchMultiplier(pitchMultiplier) {
    m_pEmitter = emitter;
  }

  // The sound id; 0 for alias 0 or an alias with nothing to play.
  uint32_t SendEvent() override;
  // Stops the sound without its end notice; 0.
  int EndEvent(uint32_t id) override;

  uint32_t m_aliasCrc;  // 0: play nothing
  float m_pitchMultiplier;
  int m_isVocal = 0;  // the speaker's lips move with the sound

  static Velmora::SoundEntryPool s_entries;
};

void SoundAliasEventClearStaticEntries();

// A line a level script starts: its subtitle shows as it starts, and as it ends the level object
// in callback data 0 gets the script event in data 1 (-1: none).
class ScriptSoundAliasEvent : public SoundAliasEvent {
 public:
  ScriptSoundAliasEvent(uint32_t alias, float pitchMultiplier, Velmora::SoundEmitter* emitter);

  uint32_t SendEvent() override;
  // Stops the sound through the vocal bookkeeping; 0.
  int EndEvent(uint32_t id) override;

  static void NotifyScriptCallback(Velmora::SoundEntry* entry, Velmora::SoundCBEventCode code);
  // Fires the end event of a playing line at once (a line cut short).
  static void DoScriptCallback(uint32_t id);
  static void InitStaticData();

  // The entries of a playing line, looked up by its id.
  static znk::list<Velmora::SoundEntry*> s_entries;
};

// A dialogue line a level script gives a speaker: registered as the speaker's vocal, and a
// dialogue line ducks the other sounds through the dialogue bus while the default bus is active.
class ScriptDialogSoundAliasEvent : public ScriptSoundAliasEvent {
 public:
  ScriptDialogSoundAliasEvent(uint32_t alias, float pitchMultiplier, Velmora::SoundEmitter* emitter);

  uint32_t SendEvent() override;

  static void NotifyScriptCallback(Velmora::SoundEntry* entry, Velmora::SoundCBEventCode code);
  static void InitStaticData();

  static znk::list<Velmora::SoundEntry*> s_entries;
};

// What a sound call answers while sound is disabled.
inline constexpr int kSoundDisabledResult = -12;

// An alias named in code, played without a position; the sound id, kSoundDisabledResult while
// sound is disabled.
int PlayScriptedSoundFromCode(const char* name);
// A sound an animation event asks of an object with a level script object: a soldier speaks it as
// a dialogue line, anything else plays it with its subtitle. The sound id; 0 otherwise.
uint32_t PlayAnimTriggeredSound(unsigned aliasCrc, CAnimObject* object);
