#include "tools/testing/records/gamescripts.h"

#include <gtest/gtest.h>

#include "gamescripts/gamevariables.h"
#include "gamescripts/grenadescript.h"
#include "object/gamevar.h"
#include "weapons/thrownbullet.h"

namespace {

TEST(GameVariableObjects, NoObjectSetsNothing) {
  CGameVarNamespace::InitModule();
  CreateIntVariable(nullptr);
  CreateFloatVariable(nullptr);
  CreateBoolVariable(nullptr);
  EXPECT_EQ(CGameVarNamespace::s_pGlobalNamespace->FindByCRC(0, CGameVar::kTypeNone), nullptr);
  CGameVarNamespace::ShutdownModule();
}

TEST(GrenadeScript, ExplodeInHandMarksTheGrenade) {
  CThrownBullet grenade;
  EXPECT_EQ(grenade.m_bExplodedInHand, 0);
  GrenadeScript::Action_ExplodeInHand(&grenade);
  EXPECT_EQ(grenade.m_bExplodedInHand, 1);
  GrenadeScript::Action_ExplodeInHand(nullptr);
}

}  // namespace
