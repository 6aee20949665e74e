#include "tools/testing/records/gamescripts.h"

#include <gtest/gtest.h>

#include "gamescripts/gamevariables.h"
#include "gamescripts/grenadescript.h"
#include "weapons/thrownbullet.h"

namespace {

TEST(GameVariableObjects, EachKindIsRecordedWithItsObject) {
  auto* first = reinterpret_cast<TriggerObject*>(0x1000);  // never read: only recorded
  auto* second = reinterpret_cast<TriggerObject*>(0x2000);
  const int ints = records::gamescripts::NumIntVariablesRequested();
  const int floats = records::gamescripts::NumFloatVariablesRequested();
  const int bools = records::gamescripts::NumBoolVariablesRequested();
  CreateIntVariable(first);
  CreateFloatVariable(second);
  CreateBoolVariable(first);
  CreateBoolVariable(nullptr);
  EXPECT_EQ(records::gamescripts::NumIntVariablesRequested(), ints + 1);
  EXPECT_EQ(records::gamescripts::NumFloatVariablesRequested(), floats + 1);
  EXPECT_EQ(records::gamescripts::NumBoolVariablesRequested(), bools + 2);
  EXPECT_EQ(records::gamescripts::LastVariableTrigger(), nullptr);
}

TEST(GrenadeScript, ExplodeInHandMarksTheGrenade) {
  CThrownBullet grenade;
  EXPECT_EQ(grenade.m_bExplodedInHand, 0);
  GrenadeScript::Action_ExplodeInHand(&grenade);
  EXPECT_EQ(grenade.m_bExplodedInHand, 1);
  GrenadeScript::Action_ExplodeInHand(nullptr);
}

}  // namespace
