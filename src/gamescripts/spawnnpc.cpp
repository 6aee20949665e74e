/*
 * Runs a spawner that releases a limited number of soldiers, keeps the number alive under a cap
 * and sends messages as spawns and kills add up. Level start draws the budget; once activated, the
 * Active state tests budget, cap, delay and visibility and feeds the machine the event that picks
 * the next state. The waiting states lead back to Active when the timer expires, so the conditions
 * are tested afresh before a spawn. Death events close the loop by changing the counters that the
 * cap test reads. m_remaining, m_spawned, m_killed and the single timer are shared by all these
 * steps, so the order of counting and feeding matters.
 */
#include "gamescripts/spawnnpc.h"

#include <cstdio>

#include "ai/damageevent.h"
#include "ai/health.h"
#include "ai/npcdiedevent.h"
#include "ai_script/bsmessage.h"
#include "ai_script/objectcreation.h"
#include "corelib/random.h"
#include "gamerecords/loophooks.h"
#include "gamescripts/lsmtriggerkit_local.h"
#include "gamescripts/scriptclass.h"
#include "gamescripts/scriptids.h"
#include "physics/physkitbase.h"
#include "player/player.h"
#include "scene/scene.h"

namespace {

// Constructed during static initialization, which ties the class key to SpawnNpcLifeManager before
// an object of this class is needed.
const BSObjectClassInfo s_spawnNpcClass(ScriptClassKey::kSpawnNpc, SpawnNpcLifeManager, BSObject::TYPE_STATE_MACHINES);

using namespace ScriptEvent;
using S = SpawnNpc;
// Taken from the event class itself, because CheckKillCounter casts an event with this id to
// AI::NpcDiedEvent without a check.
constexpr uint32_t kNpcDied = AI::NpcDiedEvent::kEventId;
// A dropped request is tried again after this long, so the spawner never waits for a soldier
// that will not come.
constexpr float kRetrySeconds = 1.0f;

// The unchecked cast holds because the constructor passes *this as the context and these actions
// appear only in SpawnNpc's own tables.
SpawnNpc& Self(LeanStateMachine::IContext& c) { return static_cast<SpawnNpc&>(c); }

// Works on a copy, so the caller's point stays put. Both ends of the sight line are raised, or it
// would run along the ground.
CVector3 Raised(CVector3 v) {
  v.z += SpawnNpc::kEyeHeight;
  return v;
}

// Message counts below 1 would divide by zero; one message round per spawn or kill instead.
int32_t AtLeastOne(int32_t n) { return n < 1 ? 1 : n; }

// Whether `count` (1 or more) closes a round of n and a message round is due.
bool MessageRoundDue(int32_t count, int32_t n, bool repeat) {
  // With n = 3 and no repeat, only count 3 passes, since 6 is above n; with repeat, 3, 6, 9 and so
  // on pass. n must be 1 or more, which AtLeastOne ensures.
  return (repeat || count <= n) && count % n == 0;
}

void SendEach(const FlexPropList* messages, BSObject& from, uint32_t groupsKey) {
  // A property without a message list is a normal case and sends nothing.
  if (!messages) return;
  for (int i = 0; i < messages->GetCount(); ++i) BSSendMessageToList(messages->Get(i), from, nullptr, nullptr, groupsKey);
}

}  // namespace

// kActivate does not draw a new budget, so a spawner switched off and on again goes on with what
// was left.
const SpawnNpc::Transition SpawnNpc::s_transitions_Inactive[] = {
    {kLevelStart, nullptr, &s_state_Ready, S::Action_Initialize, nullptr},
    {kNpcDied, nullptr, &s_state_Inactive, S::Action_CheckKillCounter, nullptr},
    {kActivate, nullptr, &s_state_Active, nullptr, nullptr},
    {kDisablePermanently, nullptr, &s_state_Disabled, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const SpawnNpc::Transition SpawnNpc::s_transitions_Ready[] = {
    {kActivate, nullptr, &s_state_Active, nullptr, nullptr},
    {kDeactivate, nullptr, &s_state_Inactive, nullptr, nullptr},
    {kDisablePermanently, nullptr, &s_state_Disabled, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// Active is a point of decision: each branch of Action_TestStatus, its entry action, feeds exactly
// one of the first five events.
const SpawnNpc::Transition SpawnNpc::s_transitions_Active[] = {
    {kSpawn, nullptr, &s_state_DoSpawn, nullptr, nullptr},
    {kWaitForTimer, nullptr, &s_state_WaitingForTimer, nullptr, nullptr},
    {kWaitForNonVis, nullptr, &s_state_WaitingForNonVis, nullptr, nullptr},
    {kWaitForKill, nullptr, &s_state_WaitingForKill, nullptr, nullptr},
    {kEmpty, nullptr, &s_state_Empty, nullptr, nullptr},
    {kDeactivate, nullptr, &s_state_Inactive, nullptr, nullptr},
    {kDisablePermanently, nullptr, &s_state_Disabled, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// kWaitForTimer leaves after a spawn with a delay or after a dropped request; kSpawnDone leaves
// when the cap or the budget stops the loop.
const SpawnNpc::Transition SpawnNpc::s_transitions_DoSpawn[] = {
    {kWaitForTimer, nullptr, &s_state_WaitingForTimer, nullptr, nullptr},
    {kSpawnDone, nullptr, &s_state_WaitingForKill, nullptr, nullptr},
    {kDeactivate, nullptr, &s_state_Inactive, nullptr, nullptr},
    {kDisablePermanently, nullptr, &s_state_Disabled, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const SpawnNpc::Transition SpawnNpc::s_transitions_WaitingForNonVis[] = {
    {kSpawnTimerExpired, nullptr, &s_state_Active, nullptr, nullptr},
    {kDeactivate, nullptr, &s_state_Inactive, nullptr, nullptr},
    {kDisablePermanently, nullptr, &s_state_Disabled, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// Initial delay, spawn delay, respawn delay and retry all wait here. A death is counted but starts
// no new respawn, as a timer is already running.
const SpawnNpc::Transition SpawnNpc::s_transitions_WaitingForTimer[] = {
    {kSpawnTimerExpired, nullptr, &s_state_Active, nullptr, nullptr},
    {kNpcDied, nullptr, &s_state_WaitingForTimer, S::Action_CheckKillCounter, nullptr},
    {kDeactivate, nullptr, &s_state_Inactive, nullptr, nullptr},
    {kDisablePermanently, nullptr, &s_state_Disabled, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const SpawnNpc::Transition SpawnNpc::s_transitions_WaitingForKill[] = {
    {kNpcDied, nullptr, &s_state_WaitingForKill, S::Action_CheckSquadSize, nullptr},
    {kStartRespawn, nullptr, &s_state_WaitingForTimer, S::Action_StartRespawnTimer, nullptr},
    {kDeactivate, nullptr, &s_state_Inactive, nullptr, nullptr},
    {kDisablePermanently, nullptr, &s_state_Disabled, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// Soldiers may outlive the budget, so deaths still count here and can complete a round of kill
// messages. Reactivating the spawner leads back to this state while m_remaining is 0.
const SpawnNpc::Transition SpawnNpc::s_transitions_Empty[] = {
    {kNpcDied, nullptr, &s_state_Empty, S::Action_CheckKillCounter, nullptr},
    {kDeactivate, nullptr, &s_state_Inactive, nullptr, nullptr},
    {kDisablePermanently, nullptr, &s_state_Disabled, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const SpawnNpc::State SpawnNpc::s_state_Inactive = {"Inactive", nullptr, s_transitions_Inactive,
                                                    S::Action_Reset, nullptr, nullptr};
const SpawnNpc::State SpawnNpc::s_state_Ready = {"Ready", nullptr, s_transitions_Ready, nullptr, nullptr, nullptr};
const SpawnNpc::State SpawnNpc::s_state_Active = {"Active", nullptr, s_transitions_Active, S::Action_TestStatus,
                                                  nullptr, nullptr};
const SpawnNpc::State SpawnNpc::s_state_DoSpawn = {
    "DoSpawn", nullptr, s_transitions_DoSpawn, S::Action_SpawnAndStartDelayTimer, nullptr, nullptr};
const SpawnNpc::State SpawnNpc::s_state_WaitingForNonVis = {
    "WaitingForNonVis", nullptr, s_transitions_WaitingForNonVis, S::Action_StartVisibilityTimer, nullptr, nullptr};
const SpawnNpc::State SpawnNpc::s_state_WaitingForTimer = {"WaitingForTimer", nullptr, s_transitions_WaitingForTimer,
                                                           nullptr,           nullptr, nullptr};
const SpawnNpc::State SpawnNpc::s_state_WaitingForKill = {"WaitingForKill", nullptr, s_transitions_WaitingForKill,
                                                          nullptr,          nullptr, nullptr};
const SpawnNpc::State SpawnNpc::s_state_Empty = {"Empty", nullptr, s_transitions_Empty, nullptr, nullptr, nullptr};
// With no transitions and no actions, this state is final.
const SpawnNpc::State SpawnNpc::s_state_Disabled = {"Disabled", nullptr, nullptr, nullptr, nullptr, nullptr};

SpawnNpc::SpawnNpc(BSObject* object) : m_pBSObject(object) {
  // The actions cast the context back to SpawnNpc, so it must be set before a state can run one.
  // Registration comes last, so events meet a machine that already has a state.
  m_machine.SetContext(*this);
  m_machine.SetState(&s_state_Inactive);
  EventReceivers::Add(*this);
}

// Undoes the Add in the constructor; otherwise the receiver list would still refer to a destroyed
// object.
SpawnNpc::~SpawnNpc() { EventReceivers::Remove(*this); }

void SpawnNpc::HandleEventOrMessage(IEvent& event) { m_machine.HandleEventOrMessage(event); }

const FlexProp& SpawnNpc::GetFlexProp() const {
  // A static empty set keeps the returned reference valid when there is no trigger object, so
  // callers need no null test.
  static const FlexProp s_none;
  const TriggerObject* trigger = GetTrigger();
  return trigger ? trigger->GetFlexProp() : s_none;
}

// The change of state happens before this returns, and callers rely on it: code after a Feed
// already runs in the new state.
void SpawnNpc::Feed(uint32_t id) { LsmTriggerKit::Dispatch(*this, id); }

void SpawnNpc::StartTimer(float seconds) {
  // The timer counts frames, hence the conversion from seconds. There is one timer for all waits,
  // so starting a wait replaces the previous one.
  m_timer.Reset(seconds * ESM::Timer::kFramesPerSecond, kSpawnTimerExpired, this);
}

// True means a spawn may go ahead. Recreation, a missing player and the ignore setting give true
// without a line test; otherwise the environment must block the line between spawn point and
// player.
bool SpawnNpc::IsSpawnPointHidden() const {
  if (LoopQueryState() == LOOPSTATE_RECREATE) return true;
  Player* player = CScene::GetAvatarPlayer(0);
  if (!player || GetFlexProp().GetBool(int(kIgnoreVisibilityKey))) return true;
  CVector3 from(0.0f, 0.0f, 0.0f);
  if (const TriggerObject* trigger = GetTrigger()) trigger->GetPosition(from);
  const CMatrix& view = player->GetTMLocalToWorld();
  // Row 3 of the matrix holds the translation, which is the player's world position.
  const CVector3 to(view.m[3][0], view.m[3][1], view.m[3][2]);
  return Physics::CheckVisionLineToEnvironment(Raised(from), Raised(to), player, nullptr, nullptr,
                                               EClsnId(kVisionFilter));
}

void SpawnNpc::ChooseVariant(char* prefix, int size) const {
  const FlexProp& props = GetFlexProp();
  // Summed in 64 bits so that adding three weights cannot overflow.
  const int64_t w1 = props.GetInt(int(kNpcWeightKeys[0]));
  const int64_t w2 = props.GetInt(int(kNpcWeightKeys[1]));
  const int64_t w3 = props.GetInt(int(kNpcWeightKeys[2]));
  const int64_t r = MathFunRandomI64(0, w1 + w2 + w3);
  // With weights 50, 30 and 20, a draw up to 50 gives variant 1, 51 to 80 gives 2 and anything
  // higher gives 3. If all weights are 0 the draw is 0 and variant 1 is taken.
  const int variant = r <= w1 ? 1 : r <= w1 + w2 ? 2 : 3;
  // Variant 1 uses the property names without a prefix. Variant 2 gives "NPC2_", which turns the
  // mesh field into "NPC2_CharacterMesh"; both fit the buffers in SpawnOne.
  if (variant == 1)
    prefix[0] = '\0';
  else
    std::snprintf(prefix, size_t(size), "NPC%1d_", variant);
}

// True lets the caller's loop go on, even after a failed request. False ends the loop and leaves
// both m_remaining and m_spawned as they were.
bool SpawnNpc::SpawnOne() {
  char prefix[8];
  ChooseVariant(prefix, int(sizeof prefix));
  char field[40];
  std::snprintf(field, sizeof field, "%sCharacterMesh", prefix);
  const char* model = GetFlexProp().GetString(field);
  if (!model || !*model) return false;
  ENpcRequest outcome = ENpcRequest::kQueued;
  CreateNPC(this, int(GetBaseNameCRC(model)), prefix, &outcome);
  if (outcome == ENpcRequest::kDropped) {
    // Counting it would leave the spawner waiting for a death that cannot come.
    Feed(kWaitForTimer);
    StartTimer(kRetrySeconds);
    return false;
  }
  if (outcome == ENpcRequest::kFailed) {
    // No soldier came of it: it uses up its part of the budget but holds no alive slot, which
    // no death would ever free.
    --m_remaining;
    // The loop still ends, because m_remaining has dropped: a budget of 3 allows at most three
    // failures.
    return true;
  }
  // Counted when the request is accepted, so the loop's next cap test includes this soldier. It
  // must also precede CheckSpawnCounter, which reads m_spawned.
  ++m_spawned;
  --m_remaining;
  CheckSpawnCounter();
  return true;
}

void SpawnNpc::CheckSpawnCounter() {
  const FlexProp& props = GetFlexProp();
  // A count of 0 has to be kept out, because 0 % n is 0 and would pass for a completed round.
  if (!props.GetBool(int(kSendSpawnMessagesKey)) || m_spawned < 1 || !m_pBSObject) return;
  const int32_t n = AtLeastOne(props.GetInt(int(kSpawnCountKey)));
  if (MessageRoundDue(m_spawned, n, props.GetBool(int(kRepeatSpawnMessagesKey))))
    SendEach(props.GetList(int(kOnSpawnCountKey)), *m_pBSObject, kSpawnMessageGroupsKey);
}

void SpawnNpc::CheckKillCounter(const IEvent& event) {
  const auto& died = static_cast<const AI::NpcDiedEvent&>(event);
  // A soldier sent back is not a kill: its place in the budget is returned and the spawner
  // switches off. With 1 spawned and 2 remaining, the counters go back to 0 and 3.
  if (died.m_pHealth && died.m_pHealth->m_lastDamage.m_kind == DamageEvent::kSendBackToSpawner) {
    Feed(kDeactivate);
    --m_spawned;
    ++m_remaining;
    return;
  }
  // Counted before the message setting is looked at, since the cap depends on kills even when no
  // messages are wanted.
  ++m_killed;
  const FlexProp& props = GetFlexProp();
  if (!props.GetBool(int(kSendKillMessagesKey)) || !m_pBSObject) return;
  const int32_t n = AtLeastOne(props.GetInt(int(kKillCountKey)));
  if (MessageRoundDue(m_killed, n, props.GetBool(int(kRepeatKillMessagesKey))))
    SendEach(props.GetList(int(kOnKillCountKey)), *m_pBSObject, kKillMessageGroupsKey);
}

// Runs on entry to Inactive, so no earlier wait is left running while the spawner is off.
void SpawnNpc::Action_Reset(Context& c, const IEvent&, const Transition&) { Self(c).m_timer.Cancel(); }

void SpawnNpc::Action_Initialize(Context& c, const IEvent&, const Transition&) {
  SpawnNpc& self = Self(c);
  const FlexProp& props = self.GetFlexProp();
  self.m_remaining =
      int32_t(MathFunRandomI64(props.GetInt(int(kMinSpawnCountKey)), props.GetInt(int(kMaxSpawnCountKey))));
  // Must follow the draw: activation can run Action_TestStatus within this call, and that sends a
  // spawner with nothing remaining to Empty.
  if (props.GetBool(int(ScriptKey::kStartActive))) self.Feed(kActivate);
}

void SpawnNpc::Action_TestStatus(Context& c, const IEvent&, const Transition&) {
  SpawnNpc& self = Self(c);
  const FlexProp& props = self.GetFlexProp();
  int32_t limit = props.GetInt(int(kMaxAliveKey));
  // Between waves the limit falls to 1, so the next wave starts only when nobody is alive. With a
  // cap of 4 and a spawn delay, the first spawn leaves the countdown at 3 and the cap stays 4; the
  // fourth brings it to 0 and the spawner waits for all four to die.
  if (props.GetBool(int(kSpawnInWavesKey)) && self.m_waveCountdown == 0) limit = 1;
  if (self.m_remaining == 0) {
    self.Feed(kEmpty);
  } else if (self.GetAlive() >= limit) {
    self.Feed(kWaitForKill);
  } else if (!self.m_initialDelayDone && props.GetFloat(int(kInitialDelayKey)) > 0.0f) {
    // Starting the timer while still in Active works because the delay is above 0. One that
    // expired at once would be lost, as Active has no transition for kSpawnTimerExpired.
    self.StartTimer(props.GetFloat(int(kInitialDelayKey)));
    // Set once and not cleared here, so the return to Active after the wait goes on to the
    // visibility test.
    self.m_initialDelayDone = 1;
    self.Feed(kWaitForTimer);
  } else {
    self.Feed(self.IsSpawnPointHidden() ? kSpawn : kWaitForNonVis);
  }
}

void SpawnNpc::Action_SpawnAndStartDelayTimer(Context& c, const IEvent&, const Transition&) {
  SpawnNpc& self = Self(c);
  const FlexProp& props = self.GetFlexProp();
  const int32_t maxAlive = props.GetInt(int(kMaxAliveKey));
  // Without a spawn delay the loop fills the squad in one pass; with one, it makes a single spawn
  // and leaves through the timer.
  while (self.m_remaining > 0 && self.GetAlive() < maxAlive) {
    if (!self.SpawnOne()) return;
    const float maxDelay = props.GetFloat(int(kMaxSpawnDelayKey));
    if (maxDelay > 0.0f) {
      if (self.m_waveCountdown == 0) self.m_waveCountdown = maxAlive;
      --self.m_waveCountdown;
      // Waiting first: a delay drawn as 0 expires inside StartTimer and must find the spawner
      // already waiting for it.
      self.Feed(kWaitForTimer);
      self.StartTimer(MathFunRandomReal(props.GetFloat(int(kMinSpawnDelayKey)), maxDelay));
      return;
    }
  }
  self.Feed(kSpawnDone);
}

// Polls once a second: expiry returns to Active, which repeats every test and not just the one for
// visibility.
void SpawnNpc::Action_StartVisibilityTimer(Context& c, const IEvent&, const Transition&) { Self(c).StartTimer(1.0f); }

void SpawnNpc::Action_CheckKillCounter(Context& c, const IEvent& e, const Transition&) { Self(c).CheckKillCounter(e); }

void SpawnNpc::Action_CheckSquadSize(Context& c, const IEvent& e, const Transition&) {
  SpawnNpc& self = Self(c);
  // Has to come first so that GetAlive() below already reflects this death.
  self.CheckKillCounter(e);
  const FlexProp& props = self.GetFlexProp();
  // With a cap of 4, one death out of four starts a respawn at once; in waves the limit is 1, so
  // only the last death does.
  const int32_t limit = props.GetBool(int(kSpawnInWavesKey)) ? 1 : props.GetInt(int(kMaxAliveKey));
  if (self.GetAlive() < limit) self.Feed(kStartRespawn);
}

void SpawnNpc::Action_StartRespawnTimer(Context& c, const IEvent&, const Transition&) {
  SpawnNpc& self = Self(c);
  // The budget is not tested here. After the delay Active does so, and a spawner with nothing left
  // ends in Empty.
  self.StartTimer(self.GetFlexProp().GetFloat(int(kRespawnDelayKey)));
}

bool SpawnNpcLifeManager(BSObject* object, unsigned int classKey, BSObjectCallbackMsg msg, void* data) {
  // Wraps the shared template in a plain function whose address the class record can hold.
  return ScriptObjectLifeManager<SpawnNpc>(object, classKey, msg, data);
}

// A call from another source file makes the linker keep this one when it comes from a static
// library, and with it the class record, which is otherwise reached only through its own
// constructor.
int SpawnNpc_ReferenceClass() { return s_spawnNpcClass.m_crc == ScriptClassKey::kSpawnNpc ? 1 : 0; }
