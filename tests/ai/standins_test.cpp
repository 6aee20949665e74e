/*
 * Pins down small facts the other AI code builds on: event ids, level-of-detail numbers, rig flag
 * values, and that pointers given to a soldier's brain, its rig controller or a targetable come
 * back unchanged. The objects live on the stack of their test and refer to one another by plain
 * pointer, so the order of declaration decides which of them is still alive when another is
 * destroyed.
 */
#include <gtest/gtest.h>

#include "ai/icspoint.h"
#include "ai/npcdiedevent.h"
#include "ai/runtimerig.h"
#include "ai/soldierai.h"
#include "ai/targetableobject.h"
#include "object/soldierobject.h"
#include "statemachine/eventreceiver.h"

namespace {

class NullReceiver : public IEventReceiver {
 public:
  void HandleEventOrMessage(IEvent& /*event*/) override {}
};

TEST(AIStandIns, EventIdsAndLevelsOfDetail) {
  EXPECT_EQ(AI::Life::HealEvent().GetUID(), 0x5156ce44u);
  EXPECT_EQ(AI::NpcDiedEvent().GetUID(), 0x5dcdd460u);
  EXPECT_EQ(int(AI::IAIObject::AI_LOD_FULL), 0);
  EXPECT_EQ(int(AI::IAIObject::AI_LOD_2), 2);
}

TEST(AIStandIns, SoldierAIReachesItsRigWeaponsAndDefinition) {
  SoldierAI ai;
  EXPECT_EQ(ai.GetRigController()->GetRig(), nullptr);
  EXPECT_EQ(ai.GetSoldierDefinition(), nullptr);

  // The receiver outlives the rig, which tells it of its unlocking as it goes.
  NullReceiver receiver;
  AI::RuntimeRig::IRigInstance rig(AI::RuntimeRig::kRigTypeMelee, 3);
  EXPECT_EQ(rig.GetEventReceiver(), nullptr);
  rig.SetEventReceiver(&receiver);
  ai.GetRigController()->SetRig(&rig);
  EXPECT_EQ(ai.GetRigController()->GetRig(), &rig);
  EXPECT_EQ(ai.GetRigController()->GetRig()->GetEventReceiver(), &receiver);

  EXPECT_FALSE(ai.WeaponSystem()->WeaponQuery(WeaponController::QUERY_TARGET_BELOW)) << "no target";

  const SoldierDefinition definition{0xabcd1234};
  ai.m_pDefinition = &definition;
  EXPECT_EQ(ai.GetSoldierDefinition()->key, 0xabcd1234u);
}

TEST(AIStandIns, TargetablesKeepWhatTheyAreGiven) {
  CSoldierObject soldier(nullptr);
  TargetableSoldierObject target;
  target.SetOwner(&soldier);
  EXPECT_EQ(target.GetOwner(), &soldier);
}

}  // namespace

namespace {

TEST(AIStandIns, RigFlagsAndTheInteractionPoint) {
  using namespace AI::RuntimeRig;
  EXPECT_EQ(kRigFlagCollide, 0x80u);
  // A full-visibility flag is a pair of neighbouring bits: 11 and 12 make 0x1800 for the left, 17
  // and 18 make 0x60000 for the right.
  EXPECT_EQ(kRigFlagsFullVisibilityLeft, (1u << 11) | (1u << 12));
  EXPECT_EQ(kRigFlagsFullVisibilityRight, (1u << 17) | (1u << 18));
  EXPECT_EQ(kRigTypeMelee, 0x0e2654a5u);
  // Without a player to look at, the point leaves the position as it was.
  ICSPoint point(nullptr);
  // The components start nonzero so that a point which cleared its output would be noticed.
  CVector3 out(1.0f, 2.0f, 3.0f);
  point.GetTrackingTargetPosition(out);
  EXPECT_EQ(out.z, 3.0f);
  EXPECT_TRUE(point.IsTracking());
}

}  // namespace
