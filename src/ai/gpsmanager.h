#pragma once
// Squads: level-defined groups of computer soldiers and vehicles that move and fight together.
// A squad (`Gps`) holds its members' controllers, one exchangeable behaviour that decides where
// the members stand, and the objective controller that walks it through the level's objective
// points; it is also the script object "Squad" through which level scripts attach the player,
// kill or remove the members, or send them to another squad. `GpsManager` makes the squads from
// the level's "SquadDefinition" triggers, finds them by id and updates them every frame.

#include <cstdint>

#include "ai/gpsbehavior_local.h"
#include "ai/objectivecontroller_local.h"
#include "corelib/math_vector.h"
#include "object/gameobjectfactory.h"
#include "statemachine/leanstatemachine.h"

class BSObject;
class Gps;
class Player;
class TriggerObject;

class DamageEvent;

namespace AI {
class IAIObject;
}

// The values the members' tactics read from their squad.
enum SquadProperty : uint32_t {
  kSquadPropertyMicroObjectiveRadius = 0,  // the maximum distance to the micro-objective
  kSquadPropertyFixedFireRadius = 1,       // 0.25, or that maximum when it is smaller
  kSquadPropertyWalkLength = 2,            // the length a walk is clipped to
  kSquadPropertyHurry = 3,                 // set by the current point's sprint flag
  kSquadPropertyFireFromSpot = 4,          // set by the current point's flag 0x100
};

// A member's link to its squad. Made by the squad's Register and owned by the member's brain;
// destroying it takes the member out of its squad.
class GpsMemberController {
 public:
  GpsMemberController(AI::IAIObject* member, Gps* squad) : m_pMember(member), m_pSquad(squad) {}
  ~GpsMemberController();
  GpsMemberController(const GpsMemberController&) = delete;
  GpsMemberController& operator=(const GpsMemberController&) = delete;

  // Clears every field, the squad link included.
  void Reset();
  // The spot the behaviour gave the member; until it gives one, the member's stable position.
  CVector3 GetMicroObjective() const;
  void SetMicroObjective(const CVector3& spot);
  bool HasMicroObjective() const { return m_hasMicroObjective != 0; }
  CVector3 GetNextMicroObjective() const { return m_nextMicroObjective; }
  void SetNextMicroObjective(const CVector3& spot);
  bool HasNextMicroObjective() const { return m_hasNextMicroObjective != 0; }
  // Where the member's game object stood when first asked, remembered from then on.
  CVector3 GetInitialPosition();

  // The squad's values; without a squad every property is -1 and none is set.
  float GetProperty(uint32_t property) const;
  float GetPropertySquared(uint32_t property) const;
  bool IsPropertySet(uint32_t property) const;
  // Radians about z, 0 facing +y; 0 without a squad.
  float GetThreatDirection() const;
  // The squad's objective controller; null without a squad.
  AI::ObjectiveController* GetObjectiveController() const;

  AI::IAIObject* GetMember() const { return m_pMember; }
  Gps* GetSquad() const { return m_pSquad; }
  // The squad going before its members leaves them without one.
  void ForgetSquad() { m_pSquad = nullptr; }

 private:
  AI::IAIObject* m_pMember = nullptr;
  Gps* m_pSquad = nullptr;
  CVector3 m_microObjective{0.0f, 0.0f, 0.0f};
  CVector3 m_nextMicroObjective{0.0f, 0.0f, 0.0f};
  CVector3 m_initialPosition{0.0f, 0.0f, 0.0f};
  int32_t m_hasMicroObjective = 0;
  int32_t m_hasNextMicroObjective = 0;
  int32_t m_initialPositionKnown = 0;
};

class Gps : public IGameObject, public IEventReceiver, public LeanStateMachine::IContext {
 public:
  // 0 is no command; 1 to 6 and 8 choose formations, 9 and 10 are the player's orders, 7 keeps
  // what the squad has.
  enum SquadCommand : int32_t {
    kCommandNone = 0,
    kCommandComeBack = 8,
    kCommandPlayerOrder = 9,
    kCommandMoveTo = 10,
  };
  static constexpr int kMaxMembers = 20;
  // The script class every squad's script object is of.
  static constexpr const char* kScriptClass = "Squad";
  // The script events of the state "Active".
  static constexpr uint32_t kEventAttachPlayer = 0xD5A39806;
  static constexpr uint32_t kEventDetachPlayer = 0x3D7B1B0C;
  static constexpr uint32_t kEventSquadSuicide = 0xBD5A5DA6;
  static constexpr uint32_t kEventSquadVanish = 0x14C3A774;
  static constexpr uint32_t kEventSendBackToSpawner = 0xAE49A33A;
  static constexpr uint32_t kEventSendToSquad = 0xC34DB71B;
  // A point's AI level-of-detail setting when there is no point.
  static constexpr uint32_t kDefaultLODSetting = 0x6E5D84F9;
  // Flags of the current objective point the squad reads.
  static constexpr uint32_t kPointInvincible = 0x40;
  static constexpr uint32_t kPointSprint = 0x80;
  static constexpr uint32_t kPointFireFromSpot = 0x100;

  Gps() = default;
  ~Gps() override;

  // A definition trigger gives the squad its script object "Squad" and state machine.
  void Init(TriggerObject* definition, GpsBehaviorEnum kind, unsigned firstObjectiveId, unsigned squadId);
  void InitStateMachine(BSObject* object);
  // A kind outside 0 to 3 keeps the current behaviour (debug print).
  void SetBehavior(GpsBehaviorEnum kind);
  GpsBehavior* GetBehavior() const { return m_pBehavior; }
  GpsBehavior* GetBehaviorOfType(GpsBehaviorEnum kind) const;

  // A new controller owned by the caller; null (debug print) once the squad has 20 members.
  GpsMemberController* Register(AI::IAIObject* member);
  // The controller is cleared and leaves the list; later members move up.
  void Unregister(GpsMemberController* member);
  void RegisterPlayer(Player* player);

  void HandlePlayerSquadCommand(SquadCommand command, const CVector3& position);
  float GetThreatDirection() const;
  CVector3 GetCurrentPosition() const;
  int GetSide() const;
  bool IsEmpty() const;

  float GetRadius() const;
  float GetMaxDistanceToMicroObjective() const;
  float GetMaintainDistance() const;
  float GetEngagementDistance() const;
  float GetProperty(uint32_t property) const;
  bool IsPropertySet(uint32_t property) const;
  bool IsSquadMemberLocked(GpsMemberController* member) const;
  // False while any member's AI is suspended (level 2).
  bool IsLODActive() const;

  void UpdateMembersArchetype();
  void UpdateMembersHeathController();
  void UpdateMembersLOD();
  void UpdateFormation();
  void ObjectiveChanged();
  void CheckForObjectiveChange();
  // dt in frames.
  void Update(float dt);

  // To every member's game object first, then to the squad's own state machine.
  void HandleEventOrMessage(IEvent& event) override;
  const char* GetStateName() const override { return m_machine.GetStateName(); }
  BSObject* GetBSObject() const override { return m_pBSObject; }

  int GetNumMembers() const { return m_numMembers; }
  // Null outside 0 .. GetNumMembers() - 1.
  GpsMemberController* GetMember(int i) const;
  AI::ObjectiveController& GetObjectiveController() { return m_objectiveController; }
  const AI::ObjectiveController& GetObjectiveController() const { return m_objectiveController; }
  unsigned GetSquadId() const { return m_squadId; }

  static void Action_AttachPlayer(LeanStateMachine::IContext& c, const IEvent& e,
                                  const LeanStateMachine::Transition& t);
  static void Action_DetachPlayer(LeanStateMachine::IContext& c, const IEvent& e,
                                  const LeanStateMachine::Transition& t);
  static void Action_SquadSuicide(LeanStateMachine::IContext& c, const IEvent& e,
                                  const LeanStateMachine::Transition& t);
  static void Action_SquadVanish(LeanStateMachine::IContext& c, const IEvent& e, const LeanStateMachine::Transition& t);
  static void Action_SquadSendBackToSpawner(LeanStateMachine::IContext& c, const IEvent& e,
                                            const LeanStateMachine::Transition& t);
  static void Action_SquadSendToSquad(LeanStateMachine::IContext& c, const IEvent& e,
                                      const LeanStateMachine::Transition& t);

  static const LeanStateMachine::State s_Active;

 private:
  static const LeanStateMachine::Transition s_ActiveTransitions[];
  void TellBehavior(GpsMessage message);
  // Calls `act` for each member present now: the script actions change the list as they act.
  template <class Act>
  void ForEachMemberPresent(Act act);
  // Each member present now is dealt the damage `init` makes.
  void DamageEachMember(void (DamageEvent::*init)());

  BSObject* m_pBSObject = nullptr;
  LeanStateMachine m_machine;
  AI::ObjectiveController m_objectiveController;
  GpsBehavior* m_pBehavior = nullptr;
  GpsMemberController* m_members[kMaxMembers] = {};
  int m_numMembers = 0;
  unsigned m_squadId = 0;
  bool m_receiving = false;  // filed with the global event receivers
};

// The level's squads; one instance, made on first use.
class GpsManager {
 public:
  static constexpr int kMaxSquads = 128;
  static constexpr const char* kFactoryName = "Squads";
  // Keys of a "SquadDefinition" trigger.
  static constexpr uint32_t kPropSquadId = 0xE2531FD0;
  static constexpr uint32_t kPropBehavior = 0xC2DDC2E6;
  static constexpr uint32_t kPropFirstObjective = 0x7D6EF4C1;

  static GpsManager& Instance();
  // Module set-up at program start.
  static void Create();
  // Null before Create.
  static GpsManager* GetSingleton() { return s_pInstance; }
  // Makes the "Squads" pool for 128 squads.
  static void Init();
  // Every squad goes back to the pool.
  static void Reset();
  static void Shutdown();
  // Every squad's update in table order; dt in frames.
  static void Update(float dt);
  // Null (debug print) once 128 squads exist or the pool has no room.
  static Gps* CreateSquad(unsigned id, TriggerObject* definition);
  // Null when no squad has the id.
  static Gps* GetSquad(unsigned id);
  // The squad at the cursor, advancing it; null past the last.
  static Gps* GetNextSquad(int& cursor);
  // A new controller owned by the caller; null when no squad has the id or it is full.
  static GpsMemberController* RegisterNPCSquadMember(unsigned id, AI::IAIObject* member);
  static int GetNumSquads() { return Instance().m_numSquads; }
  // The behaviour's members step out of the way of every AI vehicle leading a squad of its own:
  // hidden vehicles are skipped, and dead ones matter only to the player's squad.
  static void CollideWithVehicles(GpsBehavior* behaviour);
  // The behaviour's members step out of the way of the scene's player.
  static void CollideWithPlayers(GpsBehavior* behaviour);
  // The property-creation callback of "SquadDefinition" triggers: the squad of the trigger's id,
  // made when there is none.
  static Gps* HandleSquadDefinition(TriggerObject* trigger);

 private:
  struct Entry {
    Gps* squad;
    unsigned id;
  };
  void FreeSquads();

  static GpsManager* s_pInstance;
  GameObjectFactory m_factory;
  Entry m_squads[kMaxSquads] = {};
  int m_numSquads = 0;
};
