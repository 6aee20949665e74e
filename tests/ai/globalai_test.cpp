// The global AI calls the managers in their fixed orders.
#include "ai/globalai.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/calllog_local.h"
#include "ai/gpsmanager.h"
#include "ai/hotspotmanager.h"
#include "ai/icspoint.h"
#include "ai/mmgpoint.h"
#include "ai/rigmanagerchoreographerclient_local.h"
#include "ai/soldierai.h"
#include "ai/weaponcontroller.h"
#include "ai_script/bsobject.h"

namespace {

using Calls = std::vector<std::string>;

template <class F>
Calls CallsOf(F run) {
  AI::CallLog::Clear();
  run();
  Calls calls = AI::CallLog::Calls();
  AI::CallLog::Clear();
  return calls;
}

// The game variables' module is called between the objective and dialogue managers at start-up
// and between the path finder and the targets at reset and shutdown; it notes nothing here.
TEST(GlobalAI, CallsTheManagersInTheirOrders) {
  EXPECT_EQ(CallsOf(AI::GlobalAI::InitClass),
            (Calls{"RigManager::InitClass", "CArchetypeManager::InitClass", "TacticManager::InitClass",
                   "DialogueManager::InitClass", "TargetableObject::InitClass", "MMGManager::InitClass",
                   "Creative::Manager::InitClass", "HotSpotManager::Create", "HotSpotManager::InitClass"}));
  EXPECT_NE(GpsManager::GetSingleton(), nullptr);
  EXPECT_NE(HotSpotManager::GetSingleton(), nullptr);
  EXPECT_EQ(
      CallsOf(AI::GlobalAI::Startup),
      (Calls{"PathfinderManager::Init", "ObjectiveManager::Init", "DialogueManager::Init", "Creative::Manager::Startup",
             "CArchetypeManager::Startup", "TacticManager::Startup", "HotSpotManager::Init", "MMGManager::Startup"}));
  EXPECT_EQ(CallsOf(AI::GlobalAI::Reset),
            (Calls{"HotSpotManager::Reset", "ObjectiveManager::Reset", "PathfinderManager::Reset",
                   "TargetableObject::Reset", "RigManager::Reset", "DialogueManager::Reset", "MMGManager::Reset",
                   "Creative::Manager::Reset", "CArchetypeManager::Reset", "TacticManager::Reset"}));
  EXPECT_EQ(CallsOf(AI::GlobalAI::Shutdown),
            (Calls{"HotSpotManager::Shutdown", "Creative::Manager::Shutdown", "DialogueManager::Shutdown",
                   "MMGManager::Shutdown", "RigManager::Shutdown", "TargetableObject::ShutdownClass",
                   "ObjectiveManager::Shutdown", "PathfinderManager::Shutdown", "CArchetypeManager::Shutdown",
                   "TacticManager::Shutdown"}));
  EXPECT_EQ(CallsOf([] { AI::GlobalAI::Update(1.0f); }),
            (Calls{"PathfinderManager::Update", "DialogueManager::Update", "HotSpotManager::Update"}));
}

TEST(RigManagerChoreographerClient, HasASkeletonAndReadsZeroForTheRest) {
  Dornal::Character::Skeleton skeleton;
  RigManagerChoreographerClient client(&skeleton);
  EXPECT_EQ(client.GetSkeleton(), &skeleton);
  CVector3 position(1.0f, 2.0f, 3.0f);
  client.GetPosition(position);
  EXPECT_EQ(position.x, 0.0f);
  EXPECT_EQ(position.z, 0.0f);
  EXPECT_EQ(client.GetOrientation(), 0.0f);
  EXPECT_EQ(client.GetValue("anything"), 0.0f);
  EXPECT_EQ(client.EvaluateScript("x = 1", 5, "chunk"), 0);
  CMatrix m;
  m.m[3][0] = 7.0f;
  client.GetTMLocalToWorld(m);
  EXPECT_EQ(m.m[3][0], 7.0f) << "the matrix is not written";
}

// The AI's level-object classes are filed before main runs, so a level can place them without
// anyone having named them first.
TEST(GlobalAI, ThePointClassesAreRegisteredAtStartUp) {
  BSObjectClassInfo::RegisterAll(false);
  const BSObjectClassInfo* ics = BSObjectClassInfo::Find("ICSPoint");
  const BSObjectClassInfo* mmg = BSObjectClassInfo::Find("MMGPoint");
  ASSERT_NE(ics, nullptr);
  ASSERT_NE(mmg, nullptr);
  EXPECT_EQ(ics->m_callback, &AI::RuntimeRig::ICSPointCreator);
  EXPECT_EQ(mmg->m_callback, &AI::RuntimeRig::MMGPointCreator);
  EXPECT_EQ(ics->m_type, BSObject::TYPE_STATE_MACHINES);
  EXPECT_EQ(mmg->m_type, BSObject::TYPE_STATE_MACHINES);
  EXPECT_EQ(AI::AIM_LOW_WEAPON_OFFSET.x, 0.0f);
  EXPECT_EQ(AI::AIM_LOW_WEAPON_OFFSET.y, 0.0f);
  EXPECT_EQ(AI::AIM_LOW_WEAPON_OFFSET.z, 0.5f);
}

// A brain that stands in for the weapon controller is asked through the soldier's interface.
class GlobalAITestArmedBrain : public SoldierAI {
 public:
  WeaponController* WeaponSystem() override { return nullptr; }
};

TEST(SoldierAI, TheWeaponSystemIsAskedThroughTheBrain) {
  GlobalAITestArmedBrain brain;
  SoldierAI& asBrain = brain;
  EXPECT_EQ(asBrain.WeaponSystem(), nullptr);
}

}  // namespace

namespace {

// The running game updates the global AI every frame: the log keeps only the latest calls.
TEST(CallLog, KeepsOnlyTheLatestCalls) {
  AI::CallLog::Clear();
  for (int i = 0; i < 5000; ++i) AI::GlobalAI::Update(1.0f);
  EXPECT_LE(AI::CallLog::Calls().size(), 1024u);
  EXPECT_EQ(AI::CallLog::Calls().back(), "HotSpotManager::Update");
  AI::CallLog::Clear();
}

}  // namespace
