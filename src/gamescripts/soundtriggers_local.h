/*
 * Declares a family of small state machines that turn events at level volumes into sound actions.
 * Static State objects point at Transition tables, and those tables route an event to a static
 * action, which reaches its instance through the context argument. What a machine must remember is
 * split between its current state and a few plain fields, such as the enabled and player-inside
 * flags. The free functions at the end are the callbacks through which the object system makes
 * these machines.
 */
#pragma once
// Level objects that drive a level's sound from volumes and messages: a positional sound that
// plays while the player is inside, variety bank loads, the mixing bus, the occlusion volume,
// the interactive music, the ambient track and the sound zone. Each reads its settings from its
// trigger object when it is made.

#include <cstdint>

#include "ai_script/bsobject.h"
#include "ai_script/lsmcontextbase.h"
#include "gamescripts/lsmtriggerkit_local.h"
#include "sound/soundentry.h"
#include "statemachine/esmtimer.h"
#include "statemachine/leanstatemachine.h"

namespace SoundTrigger {

// Messages and events the family shares.
inline constexpr uint32_t kEnable = 0xf40ccd04;   // "Enable"
inline constexpr uint32_t kDisable = 0x80f874cd;  // "Disable"
// Posted by a one-shot member to its own machine once it has done its work.
inline constexpr uint32_t kFinished = 0xac209b2c;
// Settings are looked up by these 32-bit values, so it is the numbers and not the constant names
// that tie the code to level data.
inline constexpr uint32_t kEnabledAtStartKey = 0xb48929f3;
inline constexpr uint32_t kBankIdKey = 0x9871810d;

// The states every member has around its working states.
using LsmTriggerKit::s_state_AllStates;
using LsmTriggerKit::s_state_Complete;

}  // namespace SoundTrigger

// Plays one sound at a time as far as its bookkeeping goes: a single handle, the flags that steer
// it, and one timer. Code that stores a new handle gives up the old one, so the old sound has to
// be stopped or forgotten first.
class SoundDefTrigger : public LSMContextBase<LeanStateMachine> {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;

  static constexpr uint32_t kAliasKey = 0x2bbfa8f1;
  static constexpr uint32_t kPlayWithoutPlayerKey = 0xc3539091;
  static constexpr uint32_t kPlayToEndKey = 0x7de3cb58;
  static constexpr uint32_t kRepeatKey = 0x6a291f3b;
  static constexpr uint32_t kRepeatTimeKey = 0x1c597aad;
  static constexpr uint32_t kRestartOnMessageKey = 0xd758f9d3;
  // A message id, unlike the property keys around it; the setting that goes with it is
  // kRestartOnMessageKey.
  static constexpr uint32_t kRestartMessage = 0xa5a50168;
  // The marker is -1 and not 0, so a handle of 0 counts as a sound. Test with HasSound() or
  // against this constant, not by truth value.
  static constexpr int32_t kNoSound = -1;

  explicit SoundDefTrigger(BSObject* object);
  // The sound it started plays on, but its notifications no longer name this trigger.
  ~SoundDefTrigger() override;

  void PlaySound();
  void StopSound();
  // Static, so it receives no instance: the trigger has to be found through the callback data of
  // the entry. That is why ForgetCurrentSound() must redirect this data before the trigger is
  // destroyed; a late notification would otherwise reach freed memory.
  static void SoundEventCallback(Velmora::SoundEntry* entry, Velmora::SoundCBEventCode code);

  // Gives kNoSound when there is no current sound, so callers must compare before using the result
  // as a handle.
  int32_t GetCurrentSound() const { return m_currentSound; }
  bool IsEnabled() const { return m_enabled != 0; }
  bool IsPlayerInside() const { return m_playerInside != 0; }
  // The reference points into this object and must not be kept beyond its lifetime.
  const ESM::Timer& GetTimer() const { return m_timer; }

  static const State s_state_Idle, s_state_Done;
  // Declared without a length, which the initializer supplies. A State holds only a pointer to its
  // table and no count, so the table must end with an all-zero entry, as those in spawnnpc.cpp do.
  static const Transition s_transitions_Idle[];

 private:
  using Context = LeanStateMachine::IContext;

  bool HasSound() const { return m_currentSound != kNoSound; }
  // Points the callback data of the current sound's scheduled entries away from this trigger.
  void ForgetCurrentSound();

  // The actions share one static signature because a Transition stores a plain function pointer,
  // which a non-static method would not fit.
  static void Enable(Context& c, const IEvent& e, const Transition& t);
  static void Disable(Context& c, const IEvent& e, const Transition& t);
  static void PlayerEnter(Context& c, const IEvent& e, const Transition& t);
  static void PlayerLeave(Context& c, const IEvent& e, const Transition& t);
  static void Restart(Context& c, const IEvent& e, const Transition& t);
  static void Repeat(Context& c, const IEvent& e, const Transition& t);

  // The plain fields without an initializer here hold garbage until the constructor writes them. A
  // field added to this group needs a default or a line in the constructor.
  uint32_t m_alias;
  uint32_t m_enabled;
  uint32_t m_restartOnMessage;
  uint32_t m_playWithoutPlayer;
  uint32_t m_oneShot;
  uint32_t m_playToEnd;
  // Starts at kNoSound so that HasSound() answers false until a handle is stored.
  int32_t m_currentSound = kNoSound;
  uint32_t m_playerInside;
  uint32_t m_repeat;
  float m_repeatTime;
  ESM::Timer m_timer;
};

// Has a single working state, so whether it is enabled and whether the player is inside are kept
// as flags beside the state. An enter event and an enable message can then arrive in either order.
class SoundVarietyAsyncTrigger : public LSMContextBase<LeanStateMachine> {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;

  explicit SoundVarietyAsyncTrigger(BSObject* object);

  bool IsEnabled() const { return m_enabled != 0; }
  bool IsPlayerInside() const { return m_playerInside != 0; }

  static const State s_state_Idle;
  static const Transition s_transitions_Idle[];

 private:
  using Context = LeanStateMachine::IContext;

  // Takes no event or transition, so its result can depend only on the object and not on which
  // action called it.
  void Load();
  static void Enable(Context& c, const IEvent& e, const Transition& t);
  static void Disable(Context& c, const IEvent& e, const Transition& t);
  static void PlayerEnter(Context& c, const IEvent& e, const Transition& t);
  static void PlayerLeave(Context& c, const IEvent& e, const Transition& t);

  uint32_t m_enabled;
  // The player counts as outside until an action says otherwise.
  uint32_t m_playerInside = 0;
  int32_t m_bankId;
  uint32_t m_oneShot;
};

// Adds no fields to its base, so the state it is in is what tells a trigger that has fired from
// one that has not.
class AsyncBankLoadTrigger : public LSMContextBase<LeanStateMachine> {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;

  explicit AsyncBankLoadTrigger(BSObject* object);

  static const State s_state_NotYetTriggered;
  static const Transition s_transitions_NotYetTriggered[];

 private:
  static void Load(LeanStateMachine::IContext& c, const IEvent& e, const Transition& t);
};

class SoundBusTrigger : public LSMContextBase<LeanStateMachine> {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;

  static constexpr uint32_t kBusKey = 0xe286d6d1;
  static constexpr uint32_t kExitBusKey = 0x90ed01e2;
  // A non-zero marker, so an exit bus setting must be compared with this value; a test for zero
  // would take it for a real bus.
  static constexpr uint32_t kNoExitBus = 0x7f9000cf;  // "none"
  static constexpr int kSlot = 6;

  explicit SoundBusTrigger(BSObject* object);

  // Only Active has a transition table declared here; Done is an end state without one.
  static const State s_state_Active, s_state_Done;
  static const Transition s_transitions_Active[];

 private:
  using Context = LeanStateMachine::IContext;
  static void ActivateBus(Context& c, const IEvent& e, const Transition& t);
  static void ExitBus(Context& c, const IEvent& e, const Transition& t);
};

// The occlusion record is shared and not owned by a trigger, so where several triggers are used
// the latest activation decides its shape.
class SoundOcclusionTrigger : public LSMContextBase<LeanStateMachine> {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;

  static constexpr uint32_t kVolumeKey = 0xf89e4bd3;  // percent
  static constexpr uint32_t kRampKey = 0x458a3954;    // frames

  explicit SoundOcclusionTrigger(BSObject* object);

  static const State s_state_Active, s_state_Done;
  static const Transition s_transitions_Active[];

 private:
  using Context = LeanStateMachine::IContext;
  // The shared occlusion record takes this trigger's shape and becomes active.
  void FillOcclusionVolume() const;
  static void Activate(Context& c, const IEvent& e, const Transition& t);
  static void Deactivate(Context& c, const IEvent& e, const Transition& t);
};

// Both of its states have a transition table, so the machine can react in either one, and the
// tables have a single action to share.
class SoundMusicTrigger : public LSMContextBase<LeanStateMachine> {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;

  static constexpr uint32_t kSetVolumeKey = 0x70ef42c1;
  static constexpr uint32_t kVolumeKey = 0xdad14627;  // percent
  static constexpr uint32_t kFadeTimeKey = 0x817c4eb6;
  static constexpr uint32_t kSendEventKey = 0x417c6f88;
  static constexpr uint32_t kEventIdKey = 0xdffda238;
  static constexpr uint32_t kSetLevelKey = 0x6abf13d3;
  static constexpr uint32_t kIntensityKey = 0x6b433a31;
  static constexpr uint32_t kSetLatencyKey = 0xeaae9ba6;
  static constexpr uint32_t kLatencyKey = 0x7b5eb2c0;

  explicit SoundMusicTrigger(BSObject* object);

  static const State s_state_InActive, s_state_Active;
  static const Transition s_transitions_InActive[], s_transitions_Active[];

 private:
  static void PlayMusicAction(LeanStateMachine::IContext& c, const IEvent& e, const Transition& t);
};

class AmbienceTrigger : public LSMContextBase<LeanStateMachine> {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;

  static constexpr uint32_t kSelectTrackKey = 0xaf4c61d5;
  static constexpr uint32_t kTrackKey = 0x6cb0f372;
  static constexpr uint32_t kFadeOutKey = 0xe99ee44a;
  static constexpr uint32_t kFadeInKey = 0xb0169f62;
  // Has the same value as SoundMusicTrigger::kSetVolumeKey, yet the volume itself lies under a
  // different key in each class. The two kVolumeKey constants cannot be swapped.
  static constexpr uint32_t kSetVolumeKey = 0x70ef42c1;
  static constexpr uint32_t kVolumeKey = 0x8053b719;  // percent
  static constexpr uint32_t kSetLocationKey = 0x2e9c2d21;
  static constexpr uint32_t kSourceAtTriggerKey = 0x1843ed20;

  explicit AmbienceTrigger(BSObject* object);

  bool IsEnabled() const { return m_enabled != 0; }

  static const State s_state_NotYetTriggered;
  static const Transition s_transitions_NotYetTriggered[];

 private:
  using Context = LeanStateMachine::IContext;
  // An instance method, so a static action must first get the object from its context before it
  // can call this.
  void Apply();
  static void PlayerEnter(Context& c, const IEvent& e, const Transition& t);
  static void Enable(Context& c, const IEvent& e, const Transition& t);
  static void Disable(Context& c, const IEvent& e, const Transition& t);

  // Has no default, so the constructor must set it before IsEnabled() or an action reads it.
  uint32_t m_enabled;
};

class SoundZoneTrigger : public LSMContextBase<LeanStateMachine> {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;

  static constexpr uint32_t kZoneKey = 0x659c2b04;

  explicit SoundZoneTrigger(BSObject* object);

  int32_t GetZone() const { return m_zone; }

  static const State s_state_NotYetTriggered;
  static const Transition s_transitions_NotYetTriggered[];

 private:
  static void SetZone(LeanStateMachine::IContext& c, const IEvent& e, const Transition& t);

  // Defaults to 0, so a 0 from GetZone() does not by itself show that a zone was stored.
  int32_t m_zone = 0;
};

// Create callbacks of the family; always true.
bool SoundDefTriggerLifeManager(BSObject* object, unsigned int classKey, BSObjectCallbackMsg msg, void* data);
// These callbacks share one signature so that each can be handed to a class record, in the way
// spawnnpc.cpp registers SpawnNpcLifeManager.
bool SoundVarietyAsyncTriggerLifeManager(BSObject* object, unsigned int classKey, BSObjectCallbackMsg msg, void* data);
bool SoundBusTriggerLifeManager(BSObject* object, unsigned int classKey, BSObjectCallbackMsg msg, void* data);
bool SoundOcclusionTriggerTriggerLifeManager(BSObject* object, unsigned int classKey, BSObjectCallbackMsg msg,
                                             void* data);
bool SoundMusicTriggerLifeManager(BSObject* object, unsigned int classKey, BSObjectCallbackMsg msg, void* data);
bool AmbienceTriggerCreateObject(BSObject* object, unsigned int classKey, BSObjectCallbackMsg msg, void* data);
bool AsyncBankLoadTriggerCreateObject(BSObject* object, unsigned int classKey, BSObjectCallbackMsg msg, void* data);
bool SoundZoneTriggerCreateObject(BSObject* object, unsigned int classKey, BSObjectCallbackMsg msg, void* data);

// Keeps this file's class records in the program. Returns 8.
int SoundTriggers_ReferenceClasses();
