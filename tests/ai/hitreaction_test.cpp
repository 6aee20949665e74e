// What a hurt soldier's body does: the hit reaction, the death animation chosen by the fatal damage,
// the fade and removal that follow it with or without a death rig, and agony.
#include <gtest/gtest.h>

#include <memory>

#include "ai/aiaction.h"
#include "ai/hitreactiontactic.h"
#include "ai/runtimerig.h"
#include "ai/tacticslist.h"
#include "brain_fixture.h"
#include "playable_anims.h"
#include "scene/bullet.h"
#include "statemachine/eventreceiver.h"
#include "volume/collision.h"

namespace {

using AI::RuntimeRig::IRigInstance;
using AI::RuntimeRig::kRigFlagSpecial;

// The three kinds of use the tests need from one rig. A test takes away a single flag to see what
// a tactic does when its rig is missing.
constexpr unsigned kHitAllProtocols = AI::RuntimeRig::kProtocolFlagHitReaction | AI::RuntimeRig::kProtocolFlagDeath |
                                      AI::RuntimeRig::kProtocolFlagStationary;

// Counts the events the soldier's object is handed.
class HitEventSpy : public IEventReceiver {
 public:
  // Swallows the event after noting it, so what a tactic sends is counted without having its usual
  // effect on the soldier.
  void HandleEventOrMessage(IEvent& event) override {
    ++events;
    lastUID = event.GetUID();
  }
  int events = 0;
  uint32_t lastUID = 0;
};

// A rifle round flying along +y.
class HitBullet : public CBullet {
 public:
  void GetVelocity(CVector3& out) const override { out = CVector3(0.0f, 40.0f, 0.0f); }
  int32_t GetWeaponKind() const override { return 1; }
};

enum class HitDamage { kGeneric, kBullet, kExplosion };

// Hands out the spy as its event receiver, so events sent through the soldier end there and can be
// counted.
class HitSoldier : public aitest::TestSoldier {
 public:
  IEventReceiver* GetEventReceiver() override { return &m_spy; }
  HitEventSpy m_spy;
};

// Gives the agent a special rig that allows hit reactions, deaths and stationary actions, and
// makes the hit-reaction animation playable at it. Tests that build their own agent reuse this rig
// or bring one of their own.
class HitReactionTest : public aitest::BrainTest {
 protected:
  void SetUp() override {
    BrainTest::SetUp();
    m_ai.m_rigController.m_pSpecialRig = &m_specialRig;
    m_specialRig.SetFlags(kRigFlagSpecial | kHitAllProtocols);
    // The id has to match the one m_specialRig is built with, since the permission is given per id
    // and protocol.
    m_anims.Allow(0x51, TacticHitReaction::kProtocolHitReaction);
  }
  // Order matters: queued actions refer to the rig, so they go first, then the controller lets go
  // of it. m_specialRig belongs to the derived class and is destroyed before the fixture's base,
  // where m_ai lives.
  void TearDown() override {
    m_ai.Actions()->ClearActionList();
    m_ai.GetRigController()->ActionSetRig(nullptr, true);
    BrainTest::TearDown();
  }
  // Builds one event without an attacker and gives it straight to the agent's health. No tactic
  // runs here; a test calls Eval or Update afterwards to see the reaction.
  void Damage(float amount, HitDamage kind = HitDamage::kGeneric) {
    DamageEvent damage;
    HitBullet bullet;
    CCollision collision;
    switch (kind) {
      case HitDamage::kGeneric:
        damage.InitializeAsGenericDamage(nullptr, &m_soldier, amount);
        break;
      case HitDamage::kBullet:
        damage.InitializeAsBulletDamage(nullptr, &m_soldier, amount, bullet, collision);
        break;
      case HitDamage::kExplosion:
        damage.InitializeAsExplosionDamage(nullptr, &m_soldier, amount, CVector3(3, 0, 0));
        break;
    }
    Health().HandleDamageEvent(damage, m_ai);
  }
  static TacticHitReaction& Tactic() { return *TacticHitReaction::GetInstance(); }

  IRigInstance m_specialRig{AI::RuntimeRig::kRigTypeHitReaction, 0x51};
  aitest::PlayableAnims m_anims;
};

// The fatal event decides the animation, not the earlier ones: two bullets of 10 are followed by
// an explosion of 500, and the death by explosion is queued.
TEST_F(HitReactionTest, TheDeathAnimationFollowsTheFatalDamage) {
  Damage(10.0f, HitDamage::kBullet);
  Damage(10.0f, HitDamage::kBullet);
  ASSERT_EQ(Health().GetLastDamageEvent().GetKind(), DamageEvent::kBullet);
  Damage(500.0f, HitDamage::kExplosion);
  ASSERT_LE(Health().GetHealth(), 0.0f);
  ASSERT_EQ(Tactic().Eval(&m_ai), 1);
  EXPECT_TRUE(m_ai.GetIsDying());
  // The animation comes first and the DieAction after it, so the body does not fade before the
  // death has played.
  ASSERT_EQ(m_ai.Actions()->GetNumActions(), 2);
  EXPECT_EQ(m_ai.Actions()->GetAction(0)->GetProtocol(), TacticHitReaction::kProtocolDeathByExplosion)
      << "killed by an explosion after bullet hits";
  EXPECT_EQ(m_ai.Actions()->GetAction(1)->GetType(), DieAction::kType);

  // Direction matters in these rows for vehicles alone, and there the front has a protocol of its
  // own while back and left share the other.
  const struct {
    int32_t kind;
    int32_t direction;
    unsigned protocol;
  } cases[] = {
      {DamageEvent::kBullet, HIT_DIRECTION_FRONT, TacticHitReaction::kProtocolDeath},
      {DamageEvent::kVehicleCollision, HIT_DIRECTION_FRONT, TacticHitReaction::kProtocolDeathByVehicleFromFront},
      {DamageEvent::kVehicleCollision, HIT_DIRECTION_BACK, TacticHitReaction::kProtocolDeathByVehicle},
      {DamageEvent::kVehicleCollision, HIT_DIRECTION_LEFT, TacticHitReaction::kProtocolDeathByVehicle},
  };
  for (const auto& c : cases) {
    DamageEvent damage;
    damage.m_kind = c.kind;
    damage.m_hitDirection = c.direction;
    EXPECT_EQ(TacticHitReaction::DeathProtocolFor(damage), c.protocol) << c.kind << " " << c.direction;
  }
}

// What counts is the level of detail when the death starts. Each case begins at its own level and
// is then raised to full detail, which must not turn a low-detail death into a ragdoll.
TEST_F(HitReactionTest, OnlyASoldierDyingAtFullDetailBecomesARagdoll) {
  const struct {
    AI::IAIObject::AI_LOD lod;
    bool ragdoll;
  } cases[] = {{AI::IAIObject::AI_LOD_FULL, true}, {AI::IAIObject::AI_LOD_1, false}, {AI::IAIObject::AI_LOD_2, false}};
  for (const auto& c : cases) {
    HitSoldier soldier;
    SoldierAI ai;
    ai.Init(soldier, 1, 2);
    soldier.m_pAI = &ai;
    ai.m_rigController.m_pSpecialRig = &m_specialRig;
    ai.SetAILOD(c.lod);
    // Health is set directly, so no damage event or its side effects come into play before the
    // tactic is asked.
    ai.m_health.m_fHealth = 0.0f;
    ASSERT_EQ(TacticHitReaction::GetInstance()->EvalLowResolution(&ai), 1);
    auto* death = static_cast<DeathAction*>(ai.Actions()->GetAction(0));
    ASSERT_EQ(death->GetType(), DeathAction::kType);
    death->Run(1.0f, &ai);
    // The action is run by hand here and not through the list, so it has to be marked as run
    // before its second pass.
    death->SetHasRun();
    // The animation lets the body go limp; the flag is set as at full detail.
    ai.SetAILOD(AI::IAIObject::AI_LOD_FULL);
    soldier.EnableRagDoll();
    death->Run(1.0f, &ai);
    EXPECT_EQ(death->IsRagdollStarted(), c.ragdoll) << "lod " << c.lod;
    ai.Actions()->ClearActionList();
    ai.GetRigController()->ActionSetRig(nullptr, true);
    // The agent is declared after the soldier and so is destroyed first; clearing the pointer
    // keeps the soldier from holding a dead agent in its own destructor.
    soldier.m_pAI = nullptr;
  }
}

// The first hit queues one reaction during Update. The second hit must leave that same action in
// place, which the comparison of pointers shows, not just the count.
TEST_F(HitReactionTest, AHitWhileAReactionPlaysQueuesNoSecondOne) {
  TacticsList list;
  list.AddTactic(TacticHitReaction::GetInstance());
  m_ai.SetTactics(&list);
  Damage(5.0f);
  m_ai.Update(1.0f);
  ASSERT_EQ(m_ai.Actions()->GetNumActions(), 1);
  auto* reaction = static_cast<CStationaryAction*>(m_ai.Actions()->GetAction(0));
  EXPECT_EQ(reaction->GetProtocol(), TacticHitReaction::kProtocolHitReaction);
  EXPECT_EQ(reaction->GetRig(), &m_specialRig);
  EXPECT_EQ(reaction->GetBlendTime(), 0.0f) << "the reaction starts at once";

  Damage(5.0f);
  m_ai.Update(1.0f);
  EXPECT_EQ(m_ai.Actions()->GetNumActions(), 1);
  EXPECT_EQ(m_ai.Actions()->GetAction(0), reaction) << "neither cut short nor doubled";

  // Without a hit-reaction rig the hit is let go and the next tactic is asked.
  m_ai.Actions()->ClearActionList();
  m_ai.GetRigController()->ActionSetRig(nullptr, true);
  m_specialRig.RemoveFlags(AI::RuntimeRig::kProtocolFlagHitReaction);
  // Set by hand to stand for a new hit. Eval returns 0 so that other tactics get their turn, but
  // it still clears the mark, or an old hit could set off a reaction later.
  m_ai.SetHasBeenHit(true);
  EXPECT_EQ(Tactic().Eval(&m_ai), 0);
  EXPECT_FALSE(m_ai.GetHasBeenHit());
  EXPECT_TRUE(m_ai.Actions()->IsEmpty());
  // The list is local to this test, so the agent must let go of it before it is destroyed.
  m_ai.SetTactics(nullptr);
}

// Runs the same death twice. With a death rig two actions are queued, without one just the
// DieAction, and both ways must end in one destruction and a released rig.
TEST_F(HitReactionTest, ADeadSoldierFadesAndIsRemovedOnceWithOrWithoutADeathRig) {
  for (const bool deathRig : {true, false}) {
    HitSoldier soldier;
    SoldierAI ai;
    ai.Init(soldier, 1, 2);
    soldier.m_pAI = &ai;
    IRigInstance rig(AI::RuntimeRig::kRigTypeHitReaction, 0x51);
    rig.SetFlags(kRigFlagSpecial | (deathRig ? AI::RuntimeRig::kProtocolFlagDeath : 0u));
    ai.m_rigController.m_pSpecialRig = &rig;
    ai.m_health.m_fHealth = 0.0f;
    ASSERT_EQ(TacticHitReaction::GetInstance()->Eval(&ai), 1) << deathRig;
    ASSERT_EQ(ai.Actions()->GetNumActions(), deathRig ? 2 : 1);
    EXPECT_EQ(ai.Actions()->GetAction(deathRig ? 1 : 0)->GetType(), DieAction::kType);

    // The limit of 400 keeps a death that does not finish from hanging the test; the check for an
    // empty list after the loop then reports it.
    for (int frame = 0; frame < 400 && !ai.Actions()->IsEmpty(); ++frame) {
      // No animation system ends the playback here, so the test signals the end itself, after the
      // action has run once and taken the rig.
      if (AIAction* top = ai.Actions()->GetAction(0); top->GetType() == DeathAction::kType && top->HasRun()) {
        EXPECT_EQ(ai.GetRigController()->GetRig(), &rig) << "the death plays at the death rig";
        static_cast<DeathAction*>(top)->OnPlaybackCycleEnd();
      }
      ai.Actions()->RunAction(1.0f, &ai);
      ai.Actions()->RemoveCompletedActions();
    }
    EXPECT_TRUE(ai.Actions()->IsEmpty());
    EXPECT_EQ(soldier.m_carrier.destructions, 1) << deathRig;
    // Both sides of the lock are checked: the controller has no rig, and the rig has no holder
    // that would keep others away.
    EXPECT_EQ(ai.GetRigController()->GetRig(), nullptr);
    EXPECT_EQ(rig.GetLockedBy(), nullptr);
    ai.EndDeathFadeOut();
    EXPECT_EQ(soldier.m_carrier.destructions, 1) << "removed once";
    soldier.m_pAI = nullptr;
  }
}

// Run takes frames, not seconds: 2 s at 59.94 frames a second is 119.88, so the fade finishes on
// the 120th call. That last call returns false and is not counted in the loop, hence the added
// one.
TEST_F(HitReactionTest, DyingFadesForTwoSeconds) {
  DieAction die(g_kFadeOutDurationInSeconds);
  int frames = 0;
  while (die.Run(1.0f, &m_ai)) {
    die.SetHasRun();
    // Stops the test if the fade does not come to an end.
    ASSERT_LT(++frames, 1000);
  }
  EXPECT_EQ(frames + 1, 120) << "2 s of 1/59.94 s frames";
  EXPECT_EQ(m_soldier.m_carrier.destructions, 1);
}

// Sets the health state and the entered-agony flag by hand and asks the tactic after each change.
// The flag is the memory of a past agony: with it, wounded means recovery and dead means bleeding
// out.
TEST_F(HitReactionTest, AgonyLoopsThenRecoversOrBleedsOut) {
  using AI::Life::Health;
  HitSoldier soldier;
  SoldierAI ai;
  ai.Init(soldier, 1, 2);
  soldier.m_pAI = &ai;
  ai.m_rigController.m_pSpecialRig = &m_specialRig;
  AgonyTactic& agony = *AgonyTactic::GetInstance();
  // Reads the protocol of the first action, or 0 for none, and empties the list so that the next
  // Eval is judged on its own.
  const auto queued = [&] {
    const unsigned protocol = ai.Actions()->IsEmpty() ? 0u : ai.Actions()->GetAction(0)->GetProtocol();
    ai.Actions()->ClearActionList();
    return protocol;
  };

  // The special rig is brought to the soldier only when the tactic plays at it.
  soldier.SetPosition(CVector3(7, 0, 0));
  soldier.UpdateLocalToWorld();
  m_specialRig.SetPosition(CVector3(1, 2, 0));
  EXPECT_EQ(agony.Eval(&ai), 0) << "never in agony";
  EXPECT_EQ(m_specialRig.GetPosition().x, 1.0f) << "a declining tactic leaves the rig where it was";
  ai.m_health.m_state = Health::kAgony;
  ai.m_health.SetFlags(Health::kFlagEnteredAgony);
  EXPECT_EQ(agony.Eval(&ai), 1);
  EXPECT_EQ(m_specialRig.GetPosition().x, 7.0f);
  EXPECT_EQ(queued(), AgonyTactic::kProtocolAgonyLoop);
  ai.m_health.m_state = Health::kWounded;
  EXPECT_EQ(agony.Eval(&ai), 1);
  EXPECT_EQ(queued(), AgonyTactic::kProtocolRecovery);
  // Recovery uses up the flag, so asking again in the same state gives 0 instead of a second
  // recovery.
  EXPECT_FALSE(ai.m_health.GetFlags() & Health::kFlagEnteredAgony);
  EXPECT_EQ(agony.Eval(&ai), 0) << "recovered once";

  ai.m_health.m_state = Health::kDead;
  // Has to be set again because the recovery above cleared it. The spy has received nothing until
  // now, so its count of 1 belongs to this Eval.
  ai.m_health.SetFlags(Health::kFlagEnteredAgony);
  EXPECT_EQ(agony.Eval(&ai), 1);
  EXPECT_EQ(soldier.m_spy.events, 1) << "the bleed-out";
  EXPECT_EQ(soldier.m_spy.lastUID, DamageEvent::kEventId);

  // Without an agony rig the loop is skipped and the next tactic is asked.
  m_specialRig.RemoveFlags(AI::RuntimeRig::kProtocolFlagStationary);
  ai.m_health.m_state = Health::kAgony;
  EXPECT_EQ(agony.Eval(&ai), 0);
  EXPECT_TRUE(ai.Actions()->IsEmpty());
  // The controller gives the fixture's rig back before the local agent goes out of scope, as the
  // rig outlives it.
  ai.GetRigController()->ActionSetRig(nullptr, true);
  soldier.m_pAI = nullptr;
}

}  // namespace
