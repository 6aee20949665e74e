// An agent's health: which damage counts, the states, agony, saturation and immediate kills.
#include <gtest/gtest.h>

#include "brain_fixture.h"
#include "player/player.h"
#include "testing/testplayer.h"
#include "voicecall_ear.h"

namespace {

using AI::Life::Health;
using aitest::BrainTest;

// Decides which object stands as the attacker in a row; kNobody becomes a null attacker, so rows
// with it also check that damage without a source is handled.
enum class By { kNobody, kSoldier, kPlayer };

// One row of the table: the event and the agent's situation first, then what must be true after
// that single event. The agent starts at 100, so a bullet of 25 that counts leaves 75.
struct DamageCase {
  const char* what;
  DamageEvent::Kind kind;
  AI::IAIObject::AI_LOD lod;
  By by;
  uint32_t flags;
  // True gives the event the agent's own team; false gives it kAxis, which the rows treat as
  // hostile.
  bool sameTeam;
  float amount;
  // Expected:
  float health;
  // A hit and a loss of health are separate results: blood loss of 30 takes health to 70 without a
  // hit, while a soldier's bullet under kFlagOnlyPlayersHurt is a hit that leaves 100.
  bool hit;        // recorded as a hit (and kept as the last damage)
  bool removed;    // the agent disappeared at once
  bool lodForced;  // the soldier's level of detail was raised
};

// Many rows are neighbours that differ in one input, so a failing pair points at the rule
// concerned. Blood loss of 30, for example, gives 70 at full detail and leaves 100 at level 1.
// When adding a rule, add both sides of it.
const DamageCase kDamageCases[] = {
    {"blood loss below the health", DamageEvent::kBloodLoss, AI::IAIObject::AI_LOD_FULL, By::kNobody, 0, false, 30.0f,
     70.0f, false, false, false},
    {"lethal blood loss", DamageEvent::kBloodLoss, AI::IAIObject::AI_LOD_FULL, By::kNobody, 0, false, 150.0f, 0.0f,
     true, false, false},
    {"blood loss at level 1", DamageEvent::kBloodLoss, AI::IAIObject::AI_LOD_1, By::kNobody, 0, false, 30.0f, 100.0f,
     false, false, false},
    {"vanish at level 0", DamageEvent::kVanish, AI::IAIObject::AI_LOD_FULL, By::kNobody, 0, false, 0.0f, 0.0f, true,
     true, false},
    {"vanish at level 1", DamageEvent::kVanish, AI::IAIObject::AI_LOD_1, By::kNobody, 0, false, 0.0f, 0.0f, true, true,
     false},
    {"sent back to the spawner", DamageEvent::kSendBackToSpawner, AI::IAIObject::AI_LOD_FULL, By::kNobody, 0, false,
     0.0f, 0.0f, true, true, false},
    {"suicide at level 0", DamageEvent::kSuicide, AI::IAIObject::AI_LOD_FULL, By::kNobody, 0, false, 1.0f, 0.0f, true,
     false, false},
    {"suicide at level 2", DamageEvent::kSuicide, AI::IAIObject::AI_LOD_2, By::kNobody, 0, false, 1.0f, 0.0f, true,
     true, false},
    {"vehicle collision at level 2", DamageEvent::kVehicleCollision, AI::IAIObject::AI_LOD_2, By::kSoldier, 0, false,
     1.0f, 0.0f, true, true, false},
    {"a soldier's bullet at level 1", DamageEvent::kBullet, AI::IAIObject::AI_LOD_1, By::kSoldier, 0, false, 25.0f,
     100.0f, false, false, false},
    {"a player's bullet at level 1", DamageEvent::kBullet, AI::IAIObject::AI_LOD_1, By::kPlayer, 0, false, 25.0f, 75.0f,
     true, false, true},
    {"a soldier's bullet", DamageEvent::kBullet, AI::IAIObject::AI_LOD_FULL, By::kSoldier, 0, false, 25.0f, 75.0f, true,
     false, false},
    {"invulnerable", DamageEvent::kBullet, AI::IAIObject::AI_LOD_FULL, By::kPlayer, Health::kFlagInvulnerable, false,
     25.0f, 100.0f, false, false, false},
    {"invulnerable, vanish", DamageEvent::kVanish, AI::IAIObject::AI_LOD_FULL, By::kNobody, Health::kFlagInvulnerable,
     false, 0.0f, 0.0f, true, true, false},
    {"only players hurt, a soldier", DamageEvent::kBullet, AI::IAIObject::AI_LOD_FULL, By::kSoldier,
     Health::kFlagOnlyPlayersHurt, false, 25.0f, 100.0f, true, false, false},
    {"only players hurt, a player", DamageEvent::kBullet, AI::IAIObject::AI_LOD_FULL, By::kPlayer,
     Health::kFlagOnlyPlayersHurt, false, 25.0f, 75.0f, true, false, false},
    {"the same team", DamageEvent::kExplosion, AI::IAIObject::AI_LOD_FULL, By::kSoldier, 0, true, 25.0f, 100.0f, false,
     false, false},
    {"the same team, friendly fire on", DamageEvent::kExplosion, AI::IAIObject::AI_LOD_FULL, By::kSoldier,
     Health::kFlagFriendlyFireHurts, true, 25.0f, 75.0f, true, false, false},
    {"more than the health", DamageEvent::kMelee, AI::IAIObject::AI_LOD_FULL, By::kSoldier, 0, false, 500.0f, 0.0f,
     true, false, false},
    {"a kind outside the table is generic", DamageEvent::Kind(42), AI::IAIObject::AI_LOD_FULL, By::kSoldier, 0, false,
     10.0f, 90.0f, true, false, false},
};

class DamageTable : public BrainTest, public ::testing::WithParamInterface<DamageCase> {};

// Sends one event per row to the fixture's agent and compares every outcome, including those that
// must not change. A row that expects no hit is therefore as strict as one that does.
TEST_P(DamageTable, DecidesHealthHitAndRemoval) {
  const DamageCase& c = GetParam();
  aitest::TestSoldier soldier;
  tools::TestPlayer player;
  // The casts give both branches the common type SceneNode*; pointers to the two unrelated test
  // classes could not meet in one conditional expression.
  SceneNode* attacker = c.by == By::kSoldier  ? static_cast<SceneNode*>(&soldier)
                        : c.by == By::kPlayer ? static_cast<SceneNode*>(&player)
                                              : nullptr;
  DamageEvent damage;
  // The generic initialiser runs first and the row's kind and team are written over it, so one
  // path serves all kinds, even the value 42 that has no enumerator in use here.
  damage.InitializeAsGenericDamage(attacker, &m_soldier, c.amount);
  damage.m_kind = c.kind;
  damage.m_attackerTeam = c.sameTeam ? m_ai.GetTeam() : SoldierAI::kAxis;
  Health().SetFlags(c.flags);
  m_ai.SetAILOD(c.lod);
  // Copied before the event, because a row without a hit must leave the last damage exactly as it
  // was.
  const DamageEvent before = Health().m_lastDamage;

  Health().HandleEvent(damage, m_ai);

  // Exact comparison of floats works here because the amounts are whole numbers, which a float
  // holds without rounding.
  EXPECT_EQ(Health().GetHealth(), c.health);
  EXPECT_GE(Health().GetHealth(), 0.0f);
  EXPECT_EQ(Health().GetHitCount(), c.hit ? 1 : 0);
  EXPECT_EQ(Health().m_lastDamage.m_kind, c.hit ? damage.m_kind : before.m_kind);
  EXPECT_EQ(Health().m_lastDamage.GetDamage(), c.hit ? c.amount : before.GetDamage());
  EXPECT_EQ(m_soldier.m_carrier.destructions, c.removed ? 1 : 0);
  // Dying goes with immediate removal, not with zero health: lethal blood loss at full detail ends
  // at 0 and kDead, yet the agent is not marked as dying by the event itself.
  EXPECT_EQ(m_ai.GetIsDying(), c.removed);
  EXPECT_EQ(m_soldier.m_lod.forced, c.lodForced ? 1 : 0);
  // The limit is strict: 75 is healthy, but exactly 70, as after blood loss of 30, is already
  // wounded.
  EXPECT_EQ(Health().GetState(), c.health == 0.0f   ? Health::kDead
                                 : c.health > 70.0f ? Health::kHealthy
                                                    : Health::kWounded);
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them to be
// unique. "vanish at level 0" becomes "vanishatlevel0", so two descriptions must differ in more
// than spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Health, DamageTable, ::testing::ValuesIn(kDamageCases), [](const auto& info) {
  std::string name;
  // The cast matters because std::isalnum is undefined for a negative char.
  for (const char* p = info.param.what; *p; ++p)
    if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
  return name;
});

// Three vanish events in a row must lead to one destruction and one voice call; the second and
// third find an agent that is already dead.
TEST_F(BrainTest, RepeatedLethalEventsDoNotRepeatTheDeath) {
  aitest::VoiceCallEar ear;
  ear.Start();
  m_soldier.m_voiceType = aitest::VoiceCallEar::VoiceType(0);
  for (int i = 0; i < 3; ++i) {
    DamageEvent vanish;
    vanish.InitializeAsVanishDamage();
    Health().HandleEvent(vanish, m_ai);
  }
  EXPECT_EQ(m_soldier.m_carrier.destructions, 1);
  const auto heard = aitest::VoiceCallEar::Heard();
  // Asserted rather than expected, since the next check reads heard[0] and would run past an empty
  // list.
  ASSERT_EQ(heard.size(), 1u) << "one death notice, one death call";
  EXPECT_EQ(heard[0].call, 1);
  ear.Stop();
}

// Follows the saturation through its whole cycle: it sets in after four recorded hits, holds while
// the accumulator drains, then lifts. Players who are not a nemesis are exempt.
TEST_F(BrainTest, FourQuickHitsFromNonPlayersSaturateUntilTheAccumulatorRunsOut) {
  aitest::TestSoldier shooter;
  auto hit = [&](SceneNode* by) {
    DamageEvent damage;
    damage.InitializeAsGenericDamage(by, &m_soldier, 1.0f);
    damage.m_attackerTeam = SoldierAI::kAxis;
    Health().HandleEvent(damage, m_ai);
  };
  // Hits one to four are recorded and the fifth meets the saturation. All five cost a point each,
  // hence 4 hits but 95 health.
  for (int i = 0; i < 5; ++i) hit(&shooter);
  EXPECT_EQ(Health().GetHitCount(), 4) << "the fifth is not recorded";
  EXPECT_TRUE(Health().GetFlags() & Health::kFlagHitSaturation);
  EXPECT_EQ(Health().GetHealth(), 95.0f) << "unrecorded hits still hurt";

  // The update clears the count of 4, and the hit after it is still refused, so the count stays 0.
  // That refused hit must not refill the accumulator either, or the further 0.5 s, making 4.0 s in
  // all, would not empty it.
  Health().Update(3.5f, m_ai);
  hit(&shooter);
  EXPECT_EQ(Health().GetHitCount(), 0) << "about four seconds must pass";
  Health().Update(0.5f, m_ai);
  EXPECT_EQ(Health().GetHitAccumulator(), 0.0f);
  EXPECT_FALSE(Health().GetFlags() & Health::kFlagHitSaturation);
  hit(&shooter);
  EXPECT_EQ(Health().GetHitCount(), 1);

  tools::TestPlayer player;
  // An update of zero length clears the one hit left from the shooter without letting time pass,
  // so the six hits below are counted from 0.
  Health().Update(0.0f, m_ai);
  for (int i = 0; i < 6; ++i) hit(&player);
  EXPECT_EQ(Health().GetHitCount(), 6) << "a player's hits on a non-nemesis always count";
}

// Healing at full health stays at 100, yet the last heal keeps the requested 50 and not the part
// that took effect. At the other end a loss of 1000 stops at 0, and an event of an unrelated kind
// changes nothing.
TEST_F(BrainTest, HealthStaysWithinZeroAndTheMaximum) {
  AI::Life::HealEvent heal;
  heal.InitializeAsGenericHeal(50.0f);
  Health().HandleEvent(heal, m_ai);
  EXPECT_EQ(Health().GetHealth(), 100.0f);
  EXPECT_EQ(Health().m_lastHeal.m_fAmount, 50.0f);
  Health().ModifyHealth(-1000.0f, m_ai);
  EXPECT_EQ(Health().GetHealth(), 0.0f);
  EXPECT_EQ(Health().GetState(), Health::kDead);
  SimpleEvent other(1234);
  Health().HandleEvent(other, m_ai);
  EXPECT_EQ(Health().GetHealth(), 0.0f);
}

// Walks one agent through both directions of agony: 100 - 75 = 25, which heals to 27 and then 31;
// 31 - 26 = 5, which bleeds to 3 and then to 0.
TEST_F(BrainTest, AgonyBleedsBelowATenthHealsAboveAndAtLevelOneBelowATenthNeither) {
  Health().SetFlags(Health::kFlagSupportsAgony);
  Health().ModifyHealth(-75.0f, m_ai);
  ASSERT_EQ(Health().GetState(), Health::kAgony);
  EXPECT_TRUE(Health().GetFlags() & Health::kFlagEnteredAgony);
  Health().Update(1.0f, m_ai);
  EXPECT_FLOAT_EQ(Health().GetHealth(), 27.0f) << "2 % of the maximum a second";
  Health().Update(2.0f, m_ai);
  EXPECT_FLOAT_EQ(Health().GetHealth(), 31.0f);
  EXPECT_EQ(Health().GetState(), Health::kWounded) << "healing past 0.3 leaves agony";

  // Leaves 5 of 100, below the tenth, so the same 2 points a second are now taken away instead of
  // added.
  Health().ModifyHealth(-26.0f, m_ai);
  ASSERT_EQ(Health().GetState(), Health::kAgony);
  Health().Update(1.0f, m_ai);
  EXPECT_FLOAT_EQ(Health().GetHealth(), 3.0f);

  m_ai.SetAILOD(AI::IAIObject::AI_LOD_1);
  Health().Update(1.0f, m_ai);
  EXPECT_FLOAT_EQ(Health().GetHealth(), 3.0f);
  m_ai.SetAILOD(AI::IAIObject::AI_LOD_FULL);
  // Two seconds would take 4 points from the remaining 3; the result is held at 0 and the state
  // becomes dead.
  Health().Update(2.0f, m_ai);
  EXPECT_FLOAT_EQ(Health().GetHealth(), 0.0f);
  EXPECT_EQ(Health().GetState(), Health::kDead);
}

// The agent's own support for agony is not enough while it is at a rig: at 20 health it is just
// wounded. Once the rig carries the flag, the next change of health, to 19, chooses the state
// again and gives agony.
TEST_F(BrainTest, AgonyNeedsARigThatAllowsIt) {
  Health().SetFlags(Health::kFlagSupportsAgony);
  AI::RuntimeRig::IRigInstance rig(AI::RuntimeRig::kRigTypeCover, 0);
  m_ai.GetRigController()->SetRig(&rig);
  Health().ModifyHealth(-80.0f, m_ai);
  EXPECT_EQ(Health().GetState(), Health::kWounded);
  rig.SetFlags(Health::kRigFlagAllowsAgony);
  Health().ModifyHealth(-1.0f, m_ai);
  EXPECT_EQ(Health().GetState(), Health::kAgony);
}

// With a maximum of 0 the fraction must read 0 rather than divide by zero, and healing by 10 is
// cut back to the maximum, so the agent stays at 0.
TEST_F(BrainTest, AHealthWithoutAMaximumIsDeadFromTheStart) {
  AI::Life::Health health;
  health.Initialize(m_ai, 0.0f, 0.0f);
  EXPECT_EQ(health.GetState(), Health::kDead);
  EXPECT_EQ(health.GetFraction(), 0.0f);
  health.ModifyHealth(10.0f, m_ai);
  EXPECT_EQ(health.GetHealth(), 0.0f);
  EXPECT_EQ(health.GetFraction(), 0.0f);
  EXPECT_TRUE(health.GetFlags() & Health::kFlagInitialised);
}

// Checks that each event watches its attacker on its own account, whether it was initialised,
// copy-constructed or assigned. A plain copied pointer would still point at freed memory after the
// delete.
TEST(DamageEventAttacker, ReadsNullOnceTheAttackerIsDestroyedAlsoInACopy) {
  DamageEvent copied;
  DamageEvent assigned;
  auto* attacker = new SceneNode;
  DamageEvent original;
  original.InitializeAsGenericDamage(attacker, nullptr, 5.0f);
  assigned = original;
  DamageEvent constructed(original);
  // A copy of a copy: it must be tied to the attacker directly and not through the event it came
  // from.
  copied = constructed;
  EXPECT_EQ(assigned.GetSource(), attacker);
  EXPECT_EQ(constructed.GetSource(), attacker);
  delete attacker;
  EXPECT_EQ(original.GetSource(), nullptr);
  EXPECT_EQ(assigned.GetSource(), nullptr);
  EXPECT_EQ(constructed.GetSource(), nullptr);
  EXPECT_EQ(copied.GetSource(), nullptr);
  // Losing the attacker clears the source alone; the amount remains readable.
  EXPECT_EQ(copied.GetDamage(), 5.0f);

  // Declared before the events, so the events are destroyed first and the nodes outlive them.
  SceneNode first, second;
  DamageEvent a, b;
  a.InitializeAsGenericDamage(&first, nullptr, 1.0f);
  b.InitializeAsGenericDamage(&second, nullptr, 1.0f);
  a = b;  // leaves the first attacker's observers
  EXPECT_EQ(a.GetSource(), &second);
  EXPECT_EQ(first.GetFirstObserver(), nullptr);
}

}  // namespace
