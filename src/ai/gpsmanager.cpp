/*
 * Runs the level's squads from creation to removal. A definition trigger leads to a pooled squad,
 * which gets its script object, objective controller and behaviour in that order and is then
 * updated through the manager's table. Each update runs the behaviour and then the objective
 * check, and a changed objective is handed out to the behaviour and the members. Script events
 * reach the members first and then the squad's one-state machine, whose actions work on copies of
 * the member list. Squad and controller point to each other, so either one going must clear the
 * other's link.
 */
#include "ai/gpsmanager.h"

#include <cstdint>
#include <new>

#include "ai/aiobject.h"
#include "ai/damageevent.h"
#include "ai/health.h"
#include "ai/soldierai.h"
#include "ai/squadbehaviors.h"
#include "ai/tacticmanager.h"
#include "ai/tacticslist.h"
#include "ai_script/bsobject.h"
#include "ai_script/propertycreationcallbackobject.h"
#include "ai_script/triggerobject.h"
#include "corelib/crc32.h"
#include "corelib/sysprint.h"
#include "object/lodmanager.h"
#include "object/vehicle.h"
#include "player/playersquad.h"
#include "scene/scene.h"
#include "scene/scenenode.h"

namespace {

// The four defaults stand in when the objective controller gives no usable value. The fixed-fire
// radius is an upper limit, and the walk length is the same for all squads.
constexpr float kDefaultRadius = 10.0f;
constexpr float kDefaultMaxDistanceToMicroObjective = 6.0f;
constexpr float kDefaultMaintainDistance = 5.0f;
constexpr float kDefaultEngagementDistance = 20.0f;
constexpr float kFixedFireRadius = 0.25f;
constexpr float kWalkLength = 15.0f;

CVector3 GpsNodePosition(const SceneNode& node) {
  // The fourth row of the matrix holds the translation.
  const CMatrix& m = node.GetTMLocalToWorld();
  return CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
}

// The cast holds because InitStateMachine sets the squad itself as its machine's context.
Gps& SquadOf(LeanStateMachine::IContext& c) { return static_cast<Gps&>(c); }

// The event goes to the member's game object and is gone once delivered.
void DeliverDamage(AI::IAIObject* member, DamageEvent& damage) {
  // A member without a game object or event receiver is passed over and its damage dropped.
  SceneNode* node = member ? member->GetGameObject() : nullptr;
  if (IEventReceiver* receiver = node ? node->GetEventReceiver() : nullptr) receiver->HandleEventOrMessage(damage);
}

void SquadDefinitionCallback(TriggerObject* trigger) { GpsManager::HandleSquadDefinition(trigger); }

// Nothing refers to this object by name; its construction is what ties the trigger type to the
// callback.
const PropertyCreationCallbackObject s_squadDefinitionCallback("SquadDefinition", SquadDefinitionCallback);
// Squads make their script objects themselves, so the class has no creator of its own.
const BSObjectClassInfo s_squadClassInfo(Qel::CRC32::CalcString(Gps::kScriptClass), nullptr,
                                         BSObject::TYPE_STATE_MACHINES);

}  // namespace

// ---- the member controller

GpsMemberController::~GpsMemberController() {
  // Unregister clears this controller's fields and takes it off the squad's list. When the squad
  // went first, ForgetSquad has already emptied the link and nothing is left to do.
  if (m_pSquad) m_pSquad->Unregister(this);
}

void GpsMemberController::Reset() {
  m_pMember = nullptr;
  m_pSquad = nullptr;
  m_microObjective = m_nextMicroObjective = m_initialPosition = CVector3(0.0f, 0.0f, 0.0f);
  m_hasMicroObjective = m_hasNextMicroObjective = m_initialPositionKnown = 0;
}

CVector3 GpsMemberController::GetMicroObjective() const {
  // Without a given spot the member's own position serves, so its distance to the objective is
  // zero and IsSquadMemberLocked counts it as in place.
  if (m_hasMicroObjective) return m_microObjective;
  CVector3 at(0.0f, 0.0f, 0.0f);
  if (m_pMember) m_pMember->GetStablePosition(at);
  return at;
}

void GpsMemberController::SetMicroObjective(const CVector3& spot) {
  m_microObjective = spot;
  m_hasMicroObjective = 1;
}

void GpsMemberController::SetNextMicroObjective(const CVector3& spot) {
  m_nextMicroObjective = spot;
  m_hasNextMicroObjective = 1;
}

CVector3 GpsMemberController::GetInitialPosition() {
  // The position is marked known only once a game object was there to read it from. An earlier
  // call returns the origin without storing it, so a later one can still record the true start.
  if (!m_initialPositionKnown) {
    SceneNode* node = m_pMember ? m_pMember->GetGameObject() : nullptr;
    if (!node) return CVector3(0.0f, 0.0f, 0.0f);
    m_initialPosition = GpsNodePosition(*node);
    m_initialPositionKnown = 1;
  }
  return m_initialPosition;
}

float GpsMemberController::GetProperty(uint32_t property) const {
  return m_pSquad ? m_pSquad->GetProperty(property) : -1.0f;
}

float GpsMemberController::GetPropertySquared(uint32_t property) const {
  const float value = GetProperty(property);
  // Meant for comparison with squared distances, which needs no square root: a property of 0.25
  // gives 0.0625. The sign is lost, so the -1 for no value comes out as 1.
  return value * value;
}

bool GpsMemberController::IsPropertySet(uint32_t property) const {
  return m_pSquad && m_pSquad->IsPropertySet(property);
}

float GpsMemberController::GetThreatDirection() const { return m_pSquad ? m_pSquad->GetThreatDirection() : 0.0f; }

AI::ObjectiveController* GpsMemberController::GetObjectiveController() const {
  return m_pSquad ? &m_pSquad->GetObjectiveController() : nullptr;
}

// ---- the squad

const LeanStateMachine::Transition Gps::s_ActiveTransitions[] = {
    {kEventAttachPlayer, nullptr, &s_Active, Gps::Action_AttachPlayer, nullptr},
    {kEventDetachPlayer, nullptr, &s_Active, Gps::Action_DetachPlayer, nullptr},
    {kEventSquadSuicide, nullptr, &s_Active, Gps::Action_SquadSuicide, nullptr},
    {kEventSquadVanish, nullptr, &s_Active, Gps::Action_SquadVanish, nullptr},
    {kEventSendBackToSpawner, nullptr, &s_Active, Gps::Action_SquadSendBackToSpawner, nullptr},
    {kEventSendToSquad, nullptr, &s_Active, Gps::Action_SquadSendToSquad, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// Every transition leads back to this state, so the machine serves as a table from script event to
// action.
const LeanStateMachine::State Gps::s_Active = {"Active", nullptr, s_ActiveTransitions, nullptr, nullptr, nullptr};

Gps::~Gps() {
  // Only a squad that went through InitStateMachine is filed with the receivers; one made without
  // a script object never was.
  if (m_receiving) EventReceivers::Remove(*this);
  delete m_pBehavior;
  m_pBehavior = nullptr;
  // Members may outlive their squad (the level's squads go before its soldiers): they must not
  // report back to it.
  for (int i = 0; i < m_numMembers; ++i) m_members[i]->ForgetSquad();
  // The controllers are not deleted here, since the members' brains own them; they only lose their
  // link to the squad.
  m_numMembers = 0;
  PlayerSquad& playerSquad = PlayerSquad::Instance();
  // The player's squad is reached through a separate singleton, which would otherwise keep a
  // pointer to this squad.
  if (playerSquad.GetSquad() == this) playerSquad.ForgetSquad();
}

// The script object comes first because the objective controller takes its trigger's name, and the
// behaviour last because SetBehavior starts it at once, when the rest of the squad must be ready.
// Without a definition or script object the squad still gets objectives and a behaviour, but it
// hears no script events.
void Gps::Init(TriggerObject* definition, GpsBehaviorEnum kind, unsigned firstObjectiveId, unsigned squadId) {
  m_squadId = squadId;
  if (definition) {
    BSObject* object = nullptr;
    if (CreateBSObject(kScriptClass, &object, nullptr, definition) == 0 && object) {
      definition->m_pBSObject = object;
      InitStateMachine(object);
    } else {
      SysPrintMsg("Gps::Init: squad %08x has no script object\n", squadId);
    }
  }
  m_objectiveController.Init(firstObjectiveId, squadId,
                             m_pBSObject && m_pBSObject->m_pTrigger ? m_pBSObject->m_pTrigger->GetName() : nullptr);
  SetBehavior(kind);
}

void Gps::InitStateMachine(BSObject* object) {
  m_pBSObject = object;
  m_machine.SetContext(*this);
  m_machine.SetState(&s_Active);
  // The flag keeps a second call from filing the squad twice, and tells the destructor whether
  // there is anything to remove.
  if (!m_receiving) {
    EventReceivers::Add(*this);
    m_receiving = true;
  }
  if (object && object->m_pStateMachines) object->m_pStateMachines->AddStateMachineRef(*this);
}

void Gps::SetBehavior(GpsBehaviorEnum kind) {
  // The kind may come straight from a trigger's number, so any value can arrive. On a new squad
  // there is no current behaviour to keep; it stays null, which is why the methods below test for
  // it and fall back to defaults.
  if (kind < kGpsSquadBhv || kind > kGpsVehicleBhv) {
    SysPrintMsg("Gps::SetBehavior: squad %08x: no behaviour of kind %d; the current one stays\n", m_squadId, int(kind));
    return;
  }
  // Setting the same kind again leaves the behaviour and what it has gathered untouched, and sends
  // no message.
  if (m_pBehavior && m_pBehavior->GetKind() == kind) return;
  // The new behaviour is made before the old one is deleted, so a failed allocation leaves the
  // squad as it was.
  GpsBehavior* next = CreateGpsBehavior(kind);
  if (!next) {
    SysPrintMsg("Gps::SetBehavior: out of memory; the current behaviour stays\n");
    return;
  }
  delete m_pBehavior;
  m_pBehavior = next;
  m_pBehavior->Init(this, kind);
  // Sent after Init, so that the behaviour already knows its squad when it handles the message.
  TellBehavior(kGpsBehaviorSet);
}

GpsBehavior* Gps::GetBehaviorOfType(GpsBehaviorEnum kind) const {
  return m_pBehavior && m_pBehavior->GetKind() == kind ? m_pBehavior : nullptr;
}

void Gps::TellBehavior(GpsMessage message) {
  if (m_pBehavior) m_pBehavior->ProceedGpsMessage(message);
}

GpsMemberController* Gps::Register(AI::IAIObject* member) {
  if (m_numMembers >= kMaxMembers) {
    SysPrintMsg("Gps::Register: squad %08x already has %d members; one more is refused\n", m_squadId, kMaxMembers);
    return nullptr;
  }
  auto* controller = new (std::nothrow) GpsMemberController(member, this);
  if (!controller) return nullptr;
  // Listed before the behaviour is told, so that it finds the newcomer as the last member and
  // already counted.
  m_members[m_numMembers++] = controller;
  TellBehavior(kGpsMemberRegistered);
  return controller;
}

void Gps::Unregister(GpsMemberController* member) {
  int at = 0;
  while (at < m_numMembers && m_members[at] != member) ++at;
  // A null controller, or one that is not on this squad's list, changes nothing and sends no
  // message.
  if (!member || at == m_numMembers) return;
  // The behaviour hears of the departure while the member is still listed and its links are
  // intact; Reset clears them right after.
  TellBehavior(kGpsMemberUnregistered);
  member->Reset();
  // Moving the rest up keeps their order, which matters because the first member gives the default
  // squad position and the last its side. Taking A from A, B, C leaves B first and C last.
  for (int i = at + 1; i < m_numMembers; ++i) m_members[i - 1] = m_members[i];
  m_members[--m_numMembers] = nullptr;
}

void Gps::RegisterPlayer(Player* player) {
  if (!m_pBehavior) return;
  // A null player still reaches the behaviour, but the registration message goes out only for a
  // real one.
  m_pBehavior->RegisterPlayer(player);
  if (player) TellBehavior(kGpsPlayerRegistered);
}

GpsMemberController* Gps::GetMember(int i) const { return i >= 0 && i < m_numMembers ? m_members[i] : nullptr; }

void Gps::HandlePlayerSquadCommand(SquadCommand command, const CVector3& position) {
  if (m_pBehavior) m_pBehavior->HandlePlayerSquadCommand(command, position);
}

float Gps::GetThreatDirection() const { return m_pBehavior ? m_pBehavior->GetThreatDirection() : 0.0f; }

CVector3 Gps::GetCurrentPosition() const {
  return m_pBehavior ? m_pBehavior->GetCurrentPosition() : CVector3(0.0f, 0.0f, 0.0f);
}

int Gps::GetSide() const { return m_pBehavior ? m_pBehavior->GetSide() : 0; }

bool Gps::IsEmpty() const { return m_pBehavior ? m_pBehavior->IsEmpty() : m_numMembers == 0; }

float Gps::GetRadius() const {
  const float r = m_objectiveController.GetSquadRadius();
  // Here 0 counts as unset, as it does for the micro-objective threshold: a radius of 0 becomes
  // 10.
  return r > 0.0f ? r : kDefaultRadius;
}

float Gps::GetMaxDistanceToMicroObjective() const {
  const float d = m_objectiveController.GetMicroObjectiveThreshold();
  return d > 0.0f ? d : kDefaultMaxDistanceToMicroObjective;
}

float Gps::GetMaintainDistance() const {
  const float d = m_objectiveController.GetSquadMaintainDistance();
  // Unlike the radius, 0 is a valid distance here and for engagement; only a negative value brings
  // in the default. So 0 stays 0, while -1 becomes 5.
  return d >= 0.0f ? d : kDefaultMaintainDistance;
}

float Gps::GetEngagementDistance() const {
  const float d = m_objectiveController.GetSquadEngagementDistance();
  return d >= 0.0f ? d : kDefaultEngagementDistance;
}

float Gps::GetProperty(uint32_t property) const {
  switch (property) {
    case kSquadPropertyMicroObjectiveRadius:
      return GetMaxDistanceToMicroObjective();
    case kSquadPropertyFixedFireRadius: {
      // The smaller of the two wins: with the default maximum of 6 the result is 0.25, with a
      // point's threshold of 0.1 it is 0.1.
      const float d = GetMaxDistanceToMicroObjective();
      return d < kFixedFireRadius ? d : kFixedFireRadius;
    }
    case kSquadPropertyWalkLength:
      return kWalkLength;
    default:
      return -1.0f;
  }
}

bool Gps::IsPropertySet(uint32_t property) const {
  // Shares its numbering with GetProperty, but only the two flag properties are answered here; the
  // numeric ones count as not set.
  switch (property) {
    case kSquadPropertyHurry:
      return m_objectiveController.GetObjectiveProperty(kPointSprint);
    case kSquadPropertyFireFromSpot:
      return m_objectiveController.GetObjectiveProperty(kPointFireFromSpot);
    default:
      return false;
  }
}

bool Gps::IsSquadMemberLocked(GpsMemberController* member) const {
  AI::IAIObject* ai = member ? member->GetMember() : nullptr;
  if (!ai) return false;
  CVector3 at;
  ai->GetStablePosition(at);
  const CVector3 spot = member->GetMicroObjective();
  // Height is left out, so a member above or below its spot can still count as in place. With a
  // reach of 6, offsets of 3 and 5 give 34, within 36; offsets of 4 and 5 give 41 and fail.
  const float dx = at.x - spot.x, dy = at.y - spot.y;
  const float reach = GetMaxDistanceToMicroObjective();
  return dx * dx + dy * dy <= reach * reach;
}

bool Gps::IsLODActive() const {
  // An empty squad counts as active, and members without an AI object do not affect the answer.
  for (int i = 0; i < m_numMembers; ++i) {
    AI::IAIObject* ai = m_members[i]->GetMember();
    if (ai && ai->GetAILOD() == AI::IAIObject::AI_LOD_2) return false;
  }
  return true;
}

void Gps::UpdateMembersArchetype() {
  const uint32_t list = m_objectiveController.GetTacticList();
  TacticManager* tactics = TacticManager::GetInstance();
  // A list of 0 means the point names none, and the members keep the tactics they have.
  if (!list || !tactics) return;
  for (int i = 0; i < m_numMembers; ++i) {
    AI::IAIObject* ai = m_members[i]->GetMember();
    if (!ai) continue;
    const TacticsList* current = ai->Tactics();
    // A member already on the wanted list is left alone, so its tactics are not set afresh each
    // time the settings are passed on.
    if (current && current->GetCrc() == list) continue;
    ai->SetTactics(tactics->GetTacticList(list, ai->GetName()));
  }
}

void Gps::UpdateMembersHeathController() {
  // The flag follows the current point both ways: moving on to a point without it makes the
  // members vulnerable again, whoever had set the flag.
  const bool invincible = m_objectiveController.GetObjectiveProperty(kPointInvincible);
  for (int i = 0; i < m_numMembers; ++i) {
    AI::IAIObject* ai = m_members[i]->GetMember();
    AI::Life::Health* health = ai ? ai->GetHealthController() : nullptr;
    if (!health) continue;
    if (invincible)
      health->SetFlags(AI::Life::Health::kFlagInvulnerable);
    else
      health->ClearFlags(AI::Life::Health::kFlagInvulnerable);
  }
}

void Gps::UpdateMembersLOD() {
  // The setting is looked up once and is the same for the whole squad.
  const uint32_t setting =
      m_objectiveController.HasCurrentPoint() ? m_objectiveController.GetAILODSetting() : kDefaultLODSetting;
  for (int i = 0; i < m_numMembers; ++i) {
    AI::IAIObject* ai = m_members[i]->GetMember();
    SceneNode* node = ai ? ai->GetGameObject() : nullptr;
    LODController* lod = node ? node->GetLODController() : nullptr;
    if (!lod) return;
    lod->SetLODSetting(setting);
  }
}

void Gps::UpdateFormation() {
  // The point's formation number is used directly as a squad command, so it takes the same path to
  // the behaviour as the player's orders.
  HandlePlayerSquadCommand(SquadCommand(m_objectiveController.GetFormation()), CVector3(0.0f, 0.0f, 0.0f));
}

void Gps::ObjectiveChanged() {
  // The behaviour hears of the new objective before the members get their settings and the
  // formation command follows. The change mark is cleared last; if it stayed, the next check would
  // hand everything out again.
  TellBehavior(kGpsObjectiveChanged);
  UpdateMembersArchetype();
  UpdateMembersHeathController();
  UpdateMembersLOD();
  UpdateFormation();
  m_objectiveController.ClearObjectiveChanged();
}

void Gps::CheckForObjectiveChange() {
  // A squad without members does not advance through its objectives; its controller waits until
  // someone joins.
  if (IsEmpty()) return;
  m_objectiveController.Update(m_pBehavior ? m_pBehavior->GetCurrentPosition() : CVector3(0.0f, 0.0f, 0.0f));
  if (m_objectiveController.HasObjectiveChanged()) ObjectiveChanged();
}

void Gps::Update(float dt) {
  // The behaviour runs first, so the objective check below measures from the position it has just
  // worked out.
  if (m_pBehavior) m_pBehavior->Update(dt);
  CheckForObjectiveChange();
}

void Gps::HandleEventOrMessage(IEvent& event) {
  // A member may leave while it handles the event: walk a copy of the list.
  GpsMemberController* members[kMaxMembers];
  // The count is fixed before the first delivery, so a member who joins during the walk does not
  // get this event.
  const int n = m_numMembers;
  for (int i = 0; i < n; ++i) members[i] = m_members[i];
  for (int i = 0; i < n; ++i) {
    AI::IAIObject* ai = members[i]->GetMember();
    SceneNode* node = ai ? ai->GetGameObject() : nullptr;
    if (IEventReceiver* receiver = node ? node->GetEventReceiver() : nullptr) receiver->HandleEventOrMessage(event);
  }
  // The squad's own actions come last because they may remove members; run first, a send-to-squad
  // event would leave nobody here to receive it.
  m_machine.HandleEventOrMessage(event);
}

// ---- script events

void Gps::Action_AttachPlayer(LeanStateMachine::IContext& c, const IEvent&, const LeanStateMachine::Transition&) {
  PlayerSquad::Instance().AttachPlayerToSquad(&SquadOf(c));
}

void Gps::Action_DetachPlayer(LeanStateMachine::IContext& c, const IEvent&, const LeanStateMachine::Transition&) {
  PlayerSquad::Instance().DetachPlayerFromSquad(&SquadOf(c));
}

template <class Act>
void Gps::ForEachMemberPresent(Act act) {
  // The copy holds the AI objects, not their controllers, because an action may make a member drop
  // its controller. Entries can be null, so each action has to test for that.
  AI::IAIObject* members[kMaxMembers];
  const int n = m_numMembers;
  for (int i = 0; i < n; ++i) members[i] = m_members[i]->GetMember();
  for (int i = 0; i < n; ++i) act(members[i]);
}

void Gps::DamageEachMember(void (DamageEvent::*init)()) {
  ForEachMemberPresent([init](AI::IAIObject* member) {
    // Every member gets a fresh event, filled in by the chosen initialiser, so nothing one
    // receiver does to it carries over to the next.
    DamageEvent damage;
    (damage.*init)();
    DeliverDamage(member, damage);
  });
}

void Gps::Action_SquadSuicide(LeanStateMachine::IContext& c, const IEvent&, const LeanStateMachine::Transition&) {
  SquadOf(c).ForEachMemberPresent([](AI::IAIObject* member) {
    const AI::Life::Health* health = member ? member->GetHealthController() : nullptr;
    // The damage equals the member's own remaining health, so 80 left means 80 dealt;
    // DamageEachMember cannot do this, as its initialisers take no amount. Members at or below 0
    // are passed over.
    if (!health || health->GetHealth() <= 0.0f) return;
    DamageEvent damage;
    damage.InitializeAsSuicideDamage(health->GetHealth());
    DeliverDamage(member, damage);
  });
}

void Gps::Action_SquadVanish(LeanStateMachine::IContext& c, const IEvent&, const LeanStateMachine::Transition&) {
  SquadOf(c).DamageEachMember(&DamageEvent::InitializeAsVanishDamage);
}

void Gps::Action_SquadSendBackToSpawner(LeanStateMachine::IContext& c, const IEvent&,
                                        const LeanStateMachine::Transition&) {
  SquadOf(c).DamageEachMember(&DamageEvent::InitializeAsSendBackToSpawnerDamage);
}

void Gps::Action_SquadSendToSquad(LeanStateMachine::IContext& c, const IEvent& e, const LeanStateMachine::Transition&) {
  // The event's data pointer is not an address here: it carries the target squad's id as a number.
  const unsigned target = unsigned(reinterpret_cast<uintptr_t>(e.GetData()));
  // Each member leaves this list as it joins the other.
  SquadOf(c).ForEachMemberPresent([target](AI::IAIObject* member) {
    // Only soldiers can change squads this way; other members stay where they are.
    if (SoldierAI* soldier = member ? member->AsSoldierAI() : nullptr) soldier->JoinSquad(target);
  });
}

// ---- the manager

GpsManager* GpsManager::s_pInstance = nullptr;

GpsManager& GpsManager::Instance() {
  if (!s_pInstance) Create();
  return *s_pInstance;
}

void GpsManager::Create() {
  // The manager is a function-local static, so a repeated call finds the same object and nobody
  // has to delete it.
  static GpsManager s_manager;
  s_pInstance = &s_manager;
}

void GpsManager::Init() {
  GpsManager& m = Instance();
  // The table is emptied before the pool is set up, so no entry from an earlier level can remain.
  m.FreeSquads();
  m.m_factory.Init(kFactoryName, int(sizeof(Gps)), kMaxSquads, 1.0f);
}

void GpsManager::FreeSquads() {
  // This only forgets the squads. Their memory belongs to the pool, so the callers reset, shut
  // down or set up the factory right after.
  for (int i = 0; i < m_numSquads; ++i) m_squads[i] = Entry{nullptr, 0};
  m_numSquads = 0;
}

void GpsManager::Reset() {
  GpsManager& m = Instance();
  m.FreeSquads();
  m.m_factory.Reset();
}

void GpsManager::Shutdown() {
  GpsManager& m = Instance();
  m.FreeSquads();
  m.m_factory.Shutdown();
}

void GpsManager::Update(float dt) {
  GpsManager& m = Instance();
  // The count is read anew on each pass, so a squad made during the updates joins the end of the
  // table and is updated in the same frame.
  for (int i = 0; i < m.m_numSquads; ++i) m.m_squads[i].squad->Update(dt);
}

Gps* GpsManager::CreateSquad(unsigned id, TriggerObject* definition) {
  GpsManager& m = Instance();
  if (m.m_numSquads >= kMaxSquads) {
    SysPrintMsg("GpsManager::CreateSquad: %d squads already; squad %08x is refused\n", kMaxSquads, id);
    return nullptr;
  }
  unsigned char* slot = nullptr;
  unsigned char* memory = m.m_factory.GetMemoryForInstance(slot);
  if (!memory) {
    SysPrintMsg("GpsManager::CreateSquad: no room in the pool for squad %08x\n", id);
    return nullptr;
  }
  // Built in the pool's memory, so the squad must go back through the factory and never be deleted
  // directly.
  Gps* squad = new (memory) Gps;
  m.m_factory.FinishCreation(squad, slot);
  // The trigger's number is cast without a range check, since SetBehavior refuses unknown kinds.
  // Without a definition the squad gets kind 0 and first objective 0.
  const GpsBehaviorEnum kind = definition ? GpsBehaviorEnum(definition->GetEnum(kPropBehavior)) : kGpsSquadBhv;
  const unsigned first = definition ? definition->GetEnum(kPropFirstObjective) : 0u;
  // Filed before Init, so a lookup by id made while Init runs already finds this squad.
  m.m_squads[m.m_numSquads++] = Entry{squad, id};
  squad->Init(definition, kind, first, id);
  return squad;
}

Gps* GpsManager::GetSquad(unsigned id) {
  GpsManager& m = Instance();
  // If two squads share an id, the one made first is returned; CreateSquad does not check for
  // duplicates itself.
  for (int i = 0; i < m.m_numSquads; ++i)
    if (m.m_squads[i].id == id) return m.m_squads[i].squad;
  return nullptr;
}

Gps* GpsManager::GetNextSquad(int& cursor) {
  GpsManager& m = Instance();
  // Start with the cursor at 0. With two squads the calls return the first, the second and then
  // null, the cursor resting at 2.
  if (cursor < 0 || cursor >= m.m_numSquads) return nullptr;
  return m.m_squads[cursor++].squad;
}

GpsMemberController* GpsManager::RegisterNPCSquadMember(unsigned id, AI::IAIObject* member) {
  Gps* squad = GetSquad(id);
  return squad ? squad->Register(member) : nullptr;
}

void GpsManager::CollideWithVehicles(GpsBehavior* behaviour) {
  if (!behaviour) return;
  GpsManager& m = Instance();
  for (int i = 0; i < m.m_numSquads; ++i) {
    const Gps* squad = m.m_squads[i].squad;
    // Only a vehicle squad with exactly one member counts; larger ones are passed over whole.
    if (!squad->GetBehaviorOfType(kGpsVehicleBhv) || squad->GetNumMembers() != 1) continue;
    AI::IAIObject* ai = squad->GetMember(0)->GetMember();
    SceneNode* node = ai ? ai->GetGameObject() : nullptr;
    CVehicle* vehicle = node ? node->AsVehicle() : nullptr;
    if (!vehicle || vehicle->IsHidden()) continue;
    if (vehicle->IsDead() && !behaviour->IsPlayerSquad()) continue;
    behaviour->CollideWithVehicle(vehicle);
  }
}

void GpsManager::CollideWithPlayers(GpsBehavior* behaviour) {
  if (Player* player = behaviour ? CScene::GetAvatarPlayer(0) : nullptr) behaviour->CollideWithPlayer(player);
}

Gps* GpsManager::HandleSquadDefinition(TriggerObject* trigger) {
  if (!trigger) return nullptr;
  const unsigned id = trigger->GetEnum(kPropSquadId);
  // A second trigger with the same id gets the existing squad, and its own behaviour and first
  // objective are not read.
  if (Gps* squad = GetSquad(id)) return squad;
  return CreateSquad(id, trigger);
}
