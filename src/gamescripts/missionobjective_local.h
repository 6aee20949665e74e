#pragma once
// The objectives of a single-player mission. Each placed MissionObjective is one entry of the
// player's objective list: it registers the entry at level start, shows it when activated (a
// titled message, compass beads, a spoken line, messages to other objects), counts the
// sub-objectives its counters report, and on success or failure marks the entry, announces the
// result and tells other objects. Its beads are plain compass beads at trigger positions or
// ObjectiveBead objects, which place their bead themselves or hand it to the smart objects of
// their linked groups.

#include <cstdint>

#include "ai_script/bsobject.h"
#include "ai_script/flexprop.h"
#include "ai_script/lsmcontextbase.h"
#include "corelib/math_vector.h"
#include "statemachine/leanstatemachine.h"

class HudObject;
class SceneNode;
class TriggerObject;

// The sounds and the statistic an objective leaves to the game, in one table so that tests can
// listen. Set replaces the table; Reset brings the game's own back.
struct MissionServices {
  // An interface sound the first avatar hears from where it stands.
  void (*playSound)(uint32_t alias);
  // A spoken line at a place, on behalf of a level object; the sound's result.
  int (*playDialogue)(uint32_t alias, const CVector3& at, BSObject* speaker);
  // One more secondary objective achieved by the avatar's player.
  void (*countSecondaryObjective)(SceneNode* avatar);

  static const MissionServices& Get() { return s_current; }
  static void Set(const MissionServices& services) { s_current = services; }
  static void Reset() { s_current = kGame; }
  static const MissionServices kGame;

 private:
  static MissionServices s_current;
};

class MissionObjective : public IEventReceiver, public LeanStateMachine::IContext {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;
  using Context = LeanStateMachine::IContext;

  static constexpr int kNumBeads = 5;
  static constexpr int kMaxObjectiveNumber = 10;
  // The six texts, by their index among the message ids.
  enum EMessage : int {
    MSG_PAUSE_SCREEN = 0,
    MSG_ADDED = 1,
    MSG_SUCCEEDED = 2,
    MSG_FAILED = 3,
    MSG_SUB_OBJECTIVE = 4,
    MSG_MISC = 5,
    NUM_MESSAGES = 6
  };

  // Property keys.
  static constexpr uint32_t kPauseScreenText = 0x59e4dac6;
  static constexpr uint32_t kAddedPrompt = 0x96b10de5;
  static constexpr uint32_t kSuccessPrompt = 0xc911f410;
  static constexpr uint32_t kFailedPrompt = 0x9107ce09;
  static constexpr uint32_t kSubObjectivePrompt = 0xe1b13194;
  static constexpr uint32_t kMiscPrompt = 0x340edb3f;
  static constexpr uint32_t kIsPrimaryObjective = 0xdde7592c;
  static constexpr uint32_t kIsType3Objective = 0x788f282b;
  static constexpr uint32_t kBeadGroup = 0x5ae10731;
  static constexpr uint32_t kObjectiveAddedSound = 0x66933264;
  static constexpr uint32_t kObjectiveSucceededSound = 0x842b8cd8;
  static constexpr uint32_t kObjectiveFailedSound = 0xfd9724c2;
  static constexpr uint32_t kOnObjectiveAdded = 0x3ae0b032;
  static constexpr uint32_t kObjectiveAddedGroup = 0xf3ddb525;
  static constexpr uint32_t kOnObjectiveSuccess = 0x04947073;
  static constexpr uint32_t kObjectiveSuccessGroup = 0x2e376a99;
  static constexpr uint32_t kOnObjectiveFailed = 0x61759627;
  static constexpr uint32_t kObjectiveFailedGroup = 0x68d9a383;
  static constexpr uint32_t kOnPrimarySuccess = 0x5ec43f01;
  static constexpr uint32_t kObjectivePrimaryGroup = 0x2cd4c099;
  // Messages.
  static constexpr uint32_t kObjectiveAdd = 0xc86f62fc;
  static constexpr uint32_t kObjectiveSucceeded = 0xf5d8c22a;
  static constexpr uint32_t kObjectiveFailed = 0xfd4e4970;
  static constexpr uint32_t kObjectivePrompt = 0x012a863f;
  // Texts and sounds of the HUD.
  static constexpr uint32_t kCompleteTitle = 0xd8ef861e;  // "LargeObjectiveComplete"
  static constexpr uint32_t kAddedSound = 0xe42fbc42;
  static constexpr uint32_t kCompleteSound = 0xe15c0226;
  // Bead kinds on the compass.
  static constexpr int kPrimaryBead = 1, kSecondaryBead = 2, kType3Bead = 3;

  // Starts "Inactive", files the receiver and asks its counters for their targets.
  explicit MissionObjective(BSObject* object);
  ~MissionObjective() override;

  void HandleEventOrMessage(IEvent& event) override;
  const char* GetStateName() const override { return m_machine.GetStateName(); }
  BSObject* GetBSObject() const override { return m_pBSObject; }
  // Null without a placed object.
  TriggerObject* GetTrigger() const;
  FlexProp GetFlexProp() const;

  void Reset();
  // CounterTargetRequest to each of its own groups; counters there answer at once.
  void RequestNumberSubObjectives();
  void SetNumSubObjectives(int total) { m_numSubObjectives = total; }
  void SubObjectivesIncrement();
  void SetObjectiveText();
  void ActivateObjective();
  // Chooses the objective number (slot 1 is kept for a primary objective) and registers the
  // entry; a number past the list's ten is not registered (debug print).
  void ManagePauseText();
  // The objective-prompt id shows the misc text among the HUD's messages; anything else shows
  // the activation text on the special text display, attached to `bead` when given.
  void DisplayObjectiveText(HudObject* bead, uint32_t eventId);
  void CompleteObjective(bool success);
  // Puts up the beads; the HUD object of the one plain bead when exactly one was added, else
  // null. Nothing (null) without an active HUD with a compass.
  HudObject* AddCompassBead();
  // Takes down the bead of every slot that holds the trigger, and empties those slots.
  void RemoveCompassBead(TriggerObject* trigger);
  // The message id of a text (0: none), and its text from the string tables (null: none).
  uint32_t GetObjectiveMessage(int index) const;
  const char* GetObjectiveMessageFromStringTable(int index) const;
  void GatherBeads();
  void PlaySound(uint32_t alias) const;
  // -1 for alias 0, else the sound's result.
  int PlayObjectiveSound(uint32_t alias) const;

  int GetObjectiveNumber() const { return m_objectiveNumber; }
  bool IsPrimary() const { return m_primary; }
  bool IsType3() const { return m_type3; }
  int GetNumSubObjectives() const { return m_numSubObjectives; }
  TriggerObject* GetBead(int i) const { return i >= 0 && i < kNumBeads ? m_beads[i] : nullptr; }
  int GetBeadKind() const;

  static const State s_state_Inactive, s_state_Ready, s_state_Active, s_state_Complete;
  static const Transition s_transitions_Inactive[], s_transitions_Ready[], s_transitions_Active[];

 private:
  static MissionObjective& Self(Context& c) { return static_cast<MissionObjective&>(c); }
  // Each message id of the list property to the groups of the group-list property.
  void SendMessageList(uint32_t messagesKey, uint32_t groupsKey);
  CVector3 Position() const;

  static void Action_Reset(Context& c, const IEvent& e, const Transition& t);
  static void Action_Setup(Context& c, const IEvent& e, const Transition& t);
  static void Action_SetNumSubObjectivesAction(Context& c, const IEvent& e, const Transition& t);
  static void Action_SubObjectivesIncrementAction(Context& c, const IEvent& e, const Transition& t);
  static void Action_Activate(Context& c, const IEvent& e, const Transition& t);
  static void Action_PostLevelStartSetup(Context& c, const IEvent& e, const Transition& t);
  static void Action_CompleteObjective(Context& c, const IEvent& e, const Transition& t);
  static void Action_DisplayPrompt(Context& c, const IEvent& e, const Transition& t);

  BSObject* m_pBSObject;
  LeanStateMachine m_machine;
  int32_t m_objectiveNumber = 0;
  bool m_primary = false;
  bool m_type3 = false;
  TriggerObject* m_beads[kNumBeads] = {};
  uint32_t m_messageIds[NUM_MESSAGES] = {};
  int32_t m_numSubObjectives = 0;
};

// A compass bead of an objective that lives in a level object of its own: it shows when started
// and goes when stopped, placed at its trigger or handed to the smart objects of its linked
// groups, which carry it along.
class ObjectiveBead : public LSMContextBase<LeanStateMachine> {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;
  using Context = LeanStateMachine::IContext;

  static constexpr uint32_t kLinkedGroup = 0xa3cf4177;
  static constexpr uint32_t kShowCompassBead = 0xb7e56828;
  static constexpr uint32_t kRemoveCompassBead = 0xe3426a98;

  explicit ObjectiveBead(BSObject* object);

  int GetKind() const { return m_kind; }
  void SetKind(int kind) { m_kind = kind; }
  bool TakesAlong() const { return m_takeAlong; }

  static const State s_state_Inactive, s_state_Active;
  static const Transition s_transitions_Inactive[], s_transitions_Active[];

 private:
  static ObjectiveBead& Self(Context& c) { return static_cast<ObjectiveBead&>(c); }
  bool HandsOver() const;

  static void Action_OnInit(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnActivate(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnDeactivate(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnQueryObjectiveBead(Context& c, const IEvent& e, const Transition& t);
  static void Action_DoNothing(Context& c, const IEvent& e, const Transition& t);

  int32_t m_kind = -1;  // until an objective sets it
  bool m_takeAlong = false;
};

// The compass id of a trigger's bead.
uint32_t ObjectiveBeadId(const TriggerObject* trigger);

bool MissionObjectiveLifeManager(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data);
bool ObjectiveBeadLifeManager(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data);

// Keeps this file's class records in the program. Returns 2.
int MissionObjective_ReferenceClasses();
