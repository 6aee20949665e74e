#pragma once
// Level objects that change what the player sees and feels: the camera shaker (camera shake,
// controller rumble, frame blur and two sounds), and the bloom, fog, flash and blur triggers.
// Each reads its settings from its trigger object when it acts.

#include <cstdint>

#include "ai_script/bsobject.h"
#include "ai_script/lsmcontextbase.h"
#include "corelib/color.h"
#include "gamescripts/lsmtriggerkit_local.h"
#include "statemachine/leanstatemachine.h"

namespace ScreenEffect {

// The colour fields of the bloom, fog and flash triggers, 0 to 255 each.
inline constexpr uint32_t kRedKey = 0x90786e43;
inline constexpr uint32_t kGreenKey = 0xe60b1c40;
inline constexpr uint32_t kBlueKey = 0x0c8e5d1e;
inline constexpr uint32_t kAlphaKey = 0xe671cb0b;
// Starts the flash and blur triggers when the volume is entered.
inline constexpr uint32_t kStartOnEnterKey = 0xc500fb4d;
inline constexpr uint32_t kCompleteMessage = 0xbb11b275;  // "Complete"

// The states every member has around its working states.
using LsmTriggerKit::s_state_AllStates;
using LsmTriggerKit::s_state_Complete;

}  // namespace ScreenEffect

class CameraShaker : public LSMContextBase<LeanStateMachine> {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;

  static constexpr uint32_t kRumbleLevelKey = 0xa00d19cc;
  static constexpr uint32_t kIntensityKey = 0x6b433a31;
  static constexpr uint32_t kWeakenKey = 0xf02ebeaf;
  static constexpr uint32_t kDistanceStepKey = 0x61c9ac6b;
  static constexpr uint32_t kDurationKey = 0x7f29e296;  // seconds
  static constexpr uint32_t kFrequencyKey = 0xa48e3ab0;
  static constexpr uint32_t kBlurKey = 0xf41fb455;
  static constexpr uint32_t kBlurRampInKey = 0x7ae37dbe;
  static constexpr uint32_t kBlurRampOutKey = 0x006af416;
  static constexpr uint32_t kFirstSoundKey = 0x886386dd;
  static constexpr uint32_t kSecondSoundKey = 0x116ad767;
  static constexpr uint32_t kOneShotEvent = 0x6672b460;  // "OneShot"

  // The rumble level and shake amplitude after weakening by distance.
  struct Strength {
    int level;
    float amplitude;
  };
  // Each whole distance step lowers the level by one (not below 0) and divides the amplitude
  // by one more; a step of 0 or less weakens nothing.
  static Strength Weaken(Strength full, float distance, float step);

  explicit CameraShaker(BSObject* object);

  // Rumbles the controller of the avatar nearest to the trigger; nothing without an avatar.
  void ShakeCamera(int level, float duration, float intensity, int mode);

  static const State s_state_Active, s_state_Inactive, s_state_OneShotFired;
  static const Transition s_transitions_Active[], s_transitions_Inactive[];

 private:
  using Context = LeanStateMachine::IContext;

  void StartShake();
  void PlaySounds(const CVector3& position) const;

  static bool VolumeShake(Context& c, const IEvent& e, const Transition& t);
  static bool MessageShake(Context& c, const IEvent& e, const Transition& t);
  static void Action_StartShake(Context& c, const IEvent& e, const Transition& t);
};

namespace Bloom {

class BloomTrigger : public LSMContextBase<LeanStateMachine> {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;

  static constexpr uint32_t kBloomKey = 0x070c521f;
  static constexpr uint32_t kLevelKey = 0x5b2be317;
  static constexpr uint32_t kFadeTimeKey = 0x43c1ea72;

  explicit BloomTrigger(BSObject* object);

  static const State s_state_Inactive, s_state_Active, s_state_Done;
  static const Transition s_transitions_Inactive[], s_transitions_Active[];

 private:
  // Every player view channel gets the trigger's bloom.
  static void Apply(LeanStateMachine::IContext& c, const IEvent& e, const Transition& t);

  uint32_t m_oneShot;
  int32_t m_bloom;
  CColor m_colour;
  int32_t m_level;
  int32_t m_fadeTime;
};

bool CreateBloomTrigger(BSObject* object, unsigned int classKey, BSObjectCallbackMsg msg, void* data);

}  // namespace Bloom

namespace FogTrigger {

class FogTrigger : public LSMContextBase<LeanStateMachine> {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;

  static constexpr uint32_t kStartKey = 0x5eb87a8b;
  static constexpr uint32_t kEndKey = 0x38b17551;
  static constexpr uint32_t kNearPercentKey = 0xd1c7a7ab;
  static constexpr uint32_t kFarPercentKey = 0xb164150e;
  static constexpr uint32_t kTransitionTimeKey = 0x686dc93a;

  explicit FogTrigger(BSObject* object);

  static const State s_state_Inactive, s_state_Active, s_state_Done;
  static const Transition s_transitions_Inactive[], s_transitions_Active[];

 private:
  static void Apply(LeanStateMachine::IContext& c, const IEvent& e, const Transition& t);

  uint32_t m_oneShot;
  CColor m_colour;
  float m_start;
  float m_end;
  float m_nearPercent;
  float m_farPercent;
  float m_transitionTime;
};

bool CreateFogTrigger(BSObject* object, unsigned int classKey, BSObjectCallbackMsg msg, void* data);

}  // namespace FogTrigger

class FlashTrigger : public LSMContextBase<LeanStateMachine> {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;

  static constexpr uint32_t kFadeInKey = 0x6061019a;
  static constexpr uint32_t kFadeOutKey = 0x6f1f0f1c;
  static constexpr uint8_t iStartingAlpha = 128;

  explicit FlashTrigger(BSObject* object);

  static const State s_state_Inactive, s_state_Active;
  static const Transition s_transitions_Inactive[], s_transitions_Active[];

 private:
  static void Flash(LeanStateMachine::IContext& c, const IEvent& e, const Transition& t);
};

class BlurTrigger : public LSMContextBase<LeanStateMachine> {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;

  static constexpr uint32_t kTimedKey = 0xbdb7136d;
  static constexpr uint32_t kAmountKey = 0x641a477a;
  static constexpr uint32_t kRampKey = 0xcd8a472d;
  static constexpr uint32_t kDurationKey = 0x297d738f;

  explicit BlurTrigger(BSObject* object);

  static const State s_state_Inactive, s_state_Active;
  static const Transition s_transitions_Inactive[], s_transitions_Active[];

 private:
  // The ramp time as the level data typed it.
  float RampTime() const;
  static void Blur(LeanStateMachine::IContext& c, const IEvent& e, const Transition& t);
};

bool CameraShakerLifeManager(BSObject* object, unsigned int classKey, BSObjectCallbackMsg msg, void* data);
bool FlashTriggerCreateObject(BSObject* object, unsigned int classKey, BSObjectCallbackMsg msg, void* data);
bool BlurTriggerCreateObject(BSObject* object, unsigned int classKey, BSObjectCallbackMsg msg, void* data);

// Keeps this file's class records in the program. Returns 5.
int ScreenEffectTriggers_ReferenceClasses();
