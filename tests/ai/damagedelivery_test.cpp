// The one listener of damage deliveries: told of each damage event a soldier's health takes, with
// the soldier as victim, before the damage is applied; nothing once it is taken away.
#include <gtest/gtest.h>

#include <vector>

#include "brain_fixture.h"

namespace {

struct DeliverySeen {
  const SceneNode* victim;
  const SceneNode* attacker;
  int kind;
  float amount;
  float healthThen;
};
std::vector<DeliverySeen> s_deliveriesSeen;
// The health sampled at the moment of delivery. While it is null, healthThen is recorded as -1.
const AI::Life::Health* s_deliveryHealth = nullptr;

// The observer is a plain function with no context argument, so what it sees has to go into
// file-level variables.
void KeepDelivery(const DamageEvent& damage, const SceneNode& victim) {
  s_deliveriesSeen.push_back({&victim, damage.GetSource(), damage.GetKind(), damage.GetDamage(),
                              s_deliveryHealth ? s_deliveryHealth->GetHealth() : -1.0f});
}

class DamageDelivery : public aitest::BrainTest {
 protected:
  // The observer and these variables outlast a test, so they are reset here to keep one test's
  // deliveries out of the next.
  void TearDown() override {
    DamageEvent_SetDeliveryObserver(nullptr);
    s_deliveriesSeen.clear();
    s_deliveryHealth = nullptr;
    aitest::BrainTest::TearDown();
  }
};

TEST_F(DamageDelivery, TheListenerHearsEachEventASoldierTakesUntilItIsTakenAway) {
  aitest::TestSoldier attacker;
  s_deliveryHealth = &Health();
  DamageEvent_SetDeliveryObserver(KeepDelivery);
  DamageEvent shot;
  shot.InitializeAsGenericDamage(&attacker, &m_soldier, 25.0f);
  // Set after the initialiser, which writes its own generic kind and would overwrite a value set
  // earlier.
  shot.m_kind = DamageEvent::kBullet;
  shot.m_attackerTeam = SoldierAI::kAxis;
  Health().HandleEvent(shot, m_ai);

  ASSERT_EQ(s_deliveriesSeen.size(), 1u);
  const DeliverySeen& seen = s_deliveriesSeen[0];
  EXPECT_EQ(seen.victim, &m_soldier);
  EXPECT_EQ(seen.attacker, &attacker);
  EXPECT_EQ(seen.kind, DamageEvent::kBullet);
  EXPECT_EQ(seen.amount, 25.0f);
  EXPECT_EQ(seen.healthThen, 100.0f) << "told before the damage is applied";
  EXPECT_EQ(Health().GetHealth(), 75.0f);

  DamageEvent_SetDeliveryObserver(nullptr);
  // The same event is delivered again with no listener: health still falls from 75 to 50, so
  // applying damage does not depend on an observer.
  Health().HandleEvent(shot, m_ai);
  EXPECT_EQ(s_deliveriesSeen.size(), 1u);
  EXPECT_EQ(Health().GetHealth(), 50.0f);
}

}  // namespace
