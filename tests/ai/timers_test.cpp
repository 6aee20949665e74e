// An agent's timers (claimed, advanced, saved and restored) and a computer soldier's melee blow.
#include <gtest/gtest.h>

#include <memory>

#include "ai/aiaction.h"
#include "ai/meleecontroller_local.h"
#include "ai/soldierai.h"
#include "ai/timercontroller_local.h"
#include "object/soldierobject.h"
#include "weapons/weapon.h"

namespace {

// These tests cover two separate pieces of the AI: a set of timers shared by successive owners,
// and the melee blow of a computer soldier. The timer tests claim timers for an owner, advance
// them by a number of frames and read them back in seconds, directly or across a save and restore.
// The melee tests wire a soldier, its brain and a weapon together, then trigger the impact with
// the brain alone, which must lead to the rig, the target and the damage.
constexpr float kSecondsPerFrame = 0.016683351f;

TEST(TimerController, ClaimingKeepsTheOwnersTimersAndRestartsOnlyTheClaimedNumber) {
  AI::TimerController timers;
  EXPECT_EQ(timers.GetOwner(), 0);
  timers.TrackTimers(3, 3);
  timers.UpdateTimers(60.0f);
  EXPECT_FLOAT_EQ(timers.GetTimer(2), 60.0f * kSecondsPerFrame);
  // Owner 3 asks for fewer timers than it holds: the count stays 3 and timer 0 keeps its 60
  // frames.
  timers.TrackTimers(3, 1);
  EXPECT_EQ(timers.GetCount(), 3u) << "the owner's claim changes nothing";
  EXPECT_FLOAT_EQ(timers.GetTimer(0), 60.0f * kSecondsPerFrame);

  // A new owner with a count of 1 gets only timer 0 zeroed; timer 1 keeps its old value but falls
  // outside the count.
  timers.TrackTimers(4, 1);
  EXPECT_EQ(timers.GetOwner(), 4);
  EXPECT_EQ(timers.GetTimer(0), 0.0f);
  EXPECT_FLOAT_EQ(timers.GetTimer(1), 60.0f * kSecondsPerFrame) << "beyond the new count: stale";
  timers.UpdateTimers(1.0f);
  EXPECT_FLOAT_EQ(timers.GetTimer(0), kSecondsPerFrame);
  EXPECT_FLOAT_EQ(timers.GetTimer(1), 60.0f * kSecondsPerFrame) << "and not advanced";
  timers.TrackTimers(5, 99);
  EXPECT_EQ(timers.GetCount(), AI::TimerController::kMaxTimers) << "no more than there are";
}

TEST(TimerController, ARestoreReturnsTimersCountAndOwner) {
  AI::TimerController timers;
  timers.TrackTimers(3, 2);
  timers.SetTimer(0, 1.5f);
  timers.SetTimer(1, 2.5f);
  timers.Save();
  // The second claim and the update overwrite owner, count and timer 0, so the checks below pass
  // only if the restore brings each back.
  timers.TrackTimers(8, 1);
  timers.UpdateTimers(10.0f);
  timers.Restore();
  EXPECT_EQ(timers.GetOwner(), 3);
  EXPECT_EQ(timers.GetCount(), 2u);
  EXPECT_EQ(timers.GetTimer(0), 1.5f);
  EXPECT_EQ(timers.GetTimer(1), 2.5f);
  timers.UpdateTimers(1.0f);
  EXPECT_FLOAT_EQ(timers.GetTimer(1), 2.5f + kSecondsPerFrame) << "the owner before the search runs on";
}

// ---- Melee ----

class Victim : public TargetableFakeObject {
 public:
  void GetGroundLocation(CVector3& out) const override { out = m_at; }
  void HandleMeleeHit(SoldierAI* attacker, float damage) override {
    ++hits;
    lastAttacker = attacker;
    lastDamage = damage;
  }
  CVector3 m_at{0.0f, 0.0f, 0.0f};
  int hits = 0;
  SoldierAI* lastAttacker = nullptr;
  float lastDamage = 0.0f;
};

class MeleeTest : public ::testing::Test {
 protected:
  MeleeTest() {
    m_ai.Init(m_soldier, 1, 2);
    m_soldier.m_pAI = &m_ai;
    m_properties.m_thirdValue = 35.0f;  // its melee damage
    CWeapon::InitStruct init;
    init.properties = &m_properties;
    m_weapon = std::make_unique<CWeapon>(init);
    m_soldier.m_weaponSlots[0] = m_weapon.get();
    m_rig.SetPosition(CVector3(2.0f, 3.0f, 1.0f));
  }
  // The weapon is the test's, not the soldier's to give back.
  ~MeleeTest() override { m_soldier.m_weaponSlots[0] = nullptr; }

  CSoldierObject m_soldier{nullptr};
  SoldierAI m_ai;
  WeaponProperties m_properties;
  // Declared after m_soldier and so destroyed before it; the fixture's destructor empties the slot
  // first, leaving the soldier no dangling pointer.
  std::unique_ptr<CWeapon> m_weapon;
  AI::RuntimeRig::IRigInstance m_rig{AI::RuntimeRig::kRigTypeMelee, 1};
  Victim m_victim;
};

TEST_F(MeleeTest, TheBlowLandsOnlyWithinReachAndHeightOfTheRig) {
  const struct {
    CVector3 at;
    bool lands;
  } cases[] = {
      {{2.0f, 3.0f, 1.0f}, true},   // at the rig
      {{2.4f, 3.0f, 1.9f}, true},   // 0.4 away, 0.9 up
      {{2.6f, 3.0f, 1.0f}, false},  // stepped 0.6 away
      {{2.0f, 3.0f, 2.0f}, false},  // onto a step 1 m high
      {{2.0f, 3.0f, 0.0f}, false},  // or down one
  };
  m_ai.GetRigController()->SetRig(&m_rig);
  m_ai.Targeting()->SetCurrentTarget(&m_victim, 0.0f, true);
  for (const auto& c : cases) {
    m_victim.m_at = c.at;
    // Only the count is reset for each case; attacker and damage keep their last values, so they
    // are checked only after a landed blow.
    m_victim.hits = 0;
    AI::MeleeController::DoMeleeImpact(&m_ai);
    EXPECT_EQ(m_victim.hits, c.lands ? 1 : 0) << c.at.x << " " << c.at.z;
    if (c.lands) {
      EXPECT_EQ(m_victim.lastAttacker, &m_ai);
      EXPECT_EQ(m_victim.lastDamage, 35.0f);
    }
  }
}

TEST_F(MeleeTest, NoRigOrNoTargetIsNoBlow) {
  // Standing the victim exactly at the rig rules out distance as the reason for a missed blow.
  m_victim.m_at = m_rig.GetPosition();
  m_ai.Targeting()->SetCurrentTarget(&m_victim, 0.0f, true);
  AI::MeleeController::DoMeleeImpact(&m_ai);
  m_ai.GetRigController()->SetRig(&m_rig);
  m_ai.Targeting()->SetCurrentTarget(nullptr, 0.0f, true);
  AI::MeleeController::DoMeleeImpact(&m_ai);
  AI::MeleeController::DoMeleeImpact(nullptr);
  EXPECT_EQ(m_victim.hits, 0);

  // The weapon step at the melee animation's impact delivers it.
  m_ai.Targeting()->SetCurrentTarget(&m_victim, 0.0f, true);
  // The rig is still set from above, so restoring the target is enough for a blow.
  CWeaponAction impact(CWeaponAction::kMeleeImpact);
  EXPECT_EQ(impact.Run(1.0f, &m_ai), 0);
  EXPECT_EQ(m_victim.hits, 1);
}

}  // namespace
