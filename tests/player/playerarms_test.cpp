// The first-person arms: definitions read from written "PlayerArmsType" resources, the arms the
// factory makes of them, their hands and spine animations, joints, frame and events.
#include "player/playerarms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "corelib/sysprint_host.h"
#include "crc.h"
#include "object/animobjectfactory.h"
#include "player/player.h"
#include "player/playerweaponobject.h"
#include "scene/skinnedrendernode.h"
#include "testing/playerarms.h"
#include "testing/testplayer.h"
#include "testing/weaponscript.h"
#include "writers/playerarms.h"

namespace {

using testing_support::ArmsStates;
using testing_support::ArmsWorld;

bool Has(const std::vector<int>& events, int event) {
  return std::find(events.begin(), events.end(), event) != events.end();
}

class ArmsDefinitions : public ::testing::Test {
 protected:
  ArmsWorld m_world;
};

TEST_F(ArmsDefinitions, TheResourceGivesTheSkeletonFolderAndKeptValue) {
  ASSERT_TRUE(ArmsWorld::Load("Arms", testing_support::StandardArmsJoints(),
                              {tools::TextField(tools::PlayerArmsFields::kAnimFolder, "Arms"),
                               tools::IntField(tools::PlayerArmsFields::kValue4, 7), tools::IntField(0x1234, 9)}));
  const ResourceManager::PlayerArmsDefStruct* def = PlayerArms::FindDefinition(Crc("Arms"));
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->m_typeId, Crc("PlayerArmsType"));
  EXPECT_NE(def->m_pSkeleton, nullptr);
  EXPECT_GT(def->m_skeletonSize, 0);
  EXPECT_STREQ(def->m_animFolder, "Arms");
  EXPECT_EQ(def->m_value4, 7);
  EXPECT_EQ(PlayerArms::FindDefinition(Crc("Other")), nullptr);
  EXPECT_EQ(IAnimObjectFactory::GetSingleton()->AllocateObject(Crc("Other"),
                                                               IAnimObjectFactory::OBJECT_CLASS_PLAYER_ARMS, nullptr),
            nullptr)
      << "an unknown definition makes no arms";
}

// More resources than announced, or more than 32 textures in one, are ignored: nothing is
// written past the records or the texture list.
TEST_F(ArmsDefinitions, ResourcesAndTexturesBeyondTheirRoomAreIgnored) {
  std::vector<uint32_t> textures(40, ArmsWorld::kSkeletonAsset);
  const uint8_t bytes[] = {1, 2, 3, 4};
  const std::vector<tools::StreamResource> resources = {
      tools::AssetResource(ArmsWorld::kSkeletonAsset, bytes),
      tools::PlayerArmsResource({.name = "First", .textures = textures, .animFolder = "A"}),
      tools::PlayerArmsResource({.name = "Second", .animFolder = "B"}),
  };
  const uint32_t armsType = resources[1].type;
  ASSERT_TRUE(tools::ReadWholeStream(tools::WriteResourceStream({{resources[0].type, 1}, {armsType, 1}}, resources)));
  EXPECT_EQ(PlayerArms::GetHandler()->GetNumDefinitions(), 1);
  ASSERT_NE(PlayerArms::FindDefinition(Crc("First")), nullptr);
  EXPECT_STREQ(PlayerArms::FindDefinition(Crc("First"))->m_animFolder, "A");
  EXPECT_EQ(PlayerArms::FindDefinition(Crc("Second")), nullptr);
}

// A player with arms made by the factory, the "Spine" and the rifle's hands states loaded, and
// the rifle's recording script as the arms' script.
class Arms : public ::testing::Test {
 protected:
  void SetUp() override {
    m_rifle.SetAnimFolder("Rifle");
    m_arms = ArmsWorld::Give(m_player);
    ASSERT_NE(m_arms, nullptr);
    m_arms->SetScript(&m_script.Object());
  }
  unsigned Spine() { return testing_support::SpineAnimation(*m_arms); }
  unsigned Whole() { return testing_support::PlayingOn(*m_arms, nullptr); }
  const Dornal::Anim::Pose::Choreographer::Context* WholeContext() {
    return m_arms->GetChoreographer()->FindContext(nullptr);
  }

  ArmsWorld m_world;
  ArmsStates m_spine{"Spine", {"Spine_Idle_Standing", "Spine_Idle_Crouched"}};
  ArmsStates m_hands{"RifleHands", {"Fire", "Reload"}};
  PlayerWeaponObject m_rifle;
  testing_support::WeaponScriptFor m_script{m_rifle};
  tools::TestPlayer m_player;
  PlayerArms* m_arms = nullptr;
};

TEST_F(Arms, TheFactoryMakesThemForTheirPlayerInItsViewportsBins) {
  EXPECT_EQ(m_arms->GetPlayer(), &m_player);
  EXPECT_EQ(m_arms->GetDefinition(), PlayerArms::FindDefinition(Crc("PlayerArms")));
  EXPECT_EQ(m_arms->GetParent(), &m_player);
  const CSkinnedRenderNode* node = m_arms->GetSkinnedRenderNode();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->m_eRenderBin, 34);
  EXPECT_EQ(node->m_eSecondRenderBin, 35);
  EXPECT_EQ(node->m_bViewportFilter, 1);
  EXPECT_EQ(node->m_bOnlyInViewport, 1);
  EXPECT_EQ(node->m_uViewport, uint8_t(m_player.GetPlayerIndex()));
  EXPECT_EQ(PlayerArms::m_partitionSpine.GetId(), 100);
  EXPECT_EQ(Spine(), Crc("Spine_Idle_Standing")) << "the idle spine from the start";
}

// Whatever partition is asked for, the hands play on the whole skeleton, repeating; the spine
// plays once on its own partition.
TEST_F(Arms, HandsPlayOnTheWholeSkeletonAndTheSpineOnItsPartition) {
  for (int partition : {0, 2, 5}) {
    SCOPED_TRACE(partition);
    m_arms->PlayAnimation(&m_rifle, "Reload", partition, -1, 0.2f);
    m_arms->PlayAnimation(&m_rifle, "Fire", partition, -1, 0.2f);
    EXPECT_EQ(Whole(), Crc("Fire"));
    ASSERT_NE(WholeContext(), nullptr);
    EXPECT_EQ(WholeContext()->m_state, Crc("RifleHands"));
    EXPECT_EQ(WholeContext()->m_repeat, 1u);
    EXPECT_EQ(Spine(), Crc("Spine_Idle_Standing")) << "the spine plays on";
  }
  m_arms->PlaySpineAnimation("Spine_Idle_Crouched", 2, -1, 0.5f);
  EXPECT_EQ(Spine(), Crc("Spine_Idle_Crouched"));
  EXPECT_EQ(m_arms->GetChoreographer()->FindContext(&PlayerArms::m_partitionSpine)->m_repeat, 0u);
  EXPECT_EQ(Whole(), Crc("Fire"));
}

// The missing state is named in the debug print, with the weapon's folder the hands state has.
TEST_F(Arms, AMissingStateIsPrintedAndTheCurrentAnimationPlaysOn) {
  m_arms->PlayAnimation(&m_rifle, "Fire", 0, -1, 0.0f);
  SysPrintMsgSetVerbose(true);
  testing::internal::CaptureStderr();
  EXPECT_EQ(m_arms->PlayAnimation(&m_rifle, "NoSuchAnimation", 0, -1, 0.0f), 0);
  EXPECT_EQ(m_arms->PlaySpineAnimation("NoSuchSpine", 2, -1, 0.0f), 0);
  const std::string printed = testing::internal::GetCapturedStderr();
  SysPrintMsgSetVerbose(false);
  EXPECT_NE(printed.find("Missing state: RifleHands:NoSuchAnimation !"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Missing state: Spine:NoSuchSpine !"), std::string::npos) << printed;
  EXPECT_EQ(Whole(), Crc("Fire"));
  EXPECT_EQ(Spine(), Crc("Spine_Idle_Standing"));
}

TEST_F(Arms, JointsAreFoundByNameAndAMissingOneGivesNull) {
  const CMatrix* head = m_arms->GetBoneMatrix(Crc("JO_meatShieldCam"));
  ASSERT_NE(head, nullptr);
  EXPECT_NEAR(head->m[3][2], 1.6f, 1e-5f);
  EXPECT_EQ(m_arms->GetBoneMatrix(Crc("JO_tail")), nullptr);
  CMatrix kept = CMatrix().GetSlot(0);
  kept.m[3][0] = 9.0f;
  EXPECT_FALSE(m_arms->GetBoneMatrix("JO_tail", kept));
  EXPECT_EQ(kept.m[3][0], 9.0f) << "the caller keeps its matrix";
  CVector3 hand;
  ASSERT_TRUE(m_arms->GetBonePosition("JO_object_R", hand));
  EXPECT_NEAR(hand.y, 0.4f, 1e-5f);
}

// The AI aims at the chest: the arms' chest joint carried into the world by the avatar's frame;
// an avatar without arms answers its own position.
TEST_F(Arms, ThePlayersLocationIsTheChestJointInTheWorld) {
  CMatrix placed;
  placed.GetSlot(0);
  placed.SetPos(CVector3(10.0f, 20.0f, 30.0f));
  m_player.SetTMLocalToWorld(placed);
  const CVector3 chest = m_player.GetLocation();
  EXPECT_NEAR(chest.x, 10.0f, 1e-5f);
  EXPECT_NEAR(chest.y, 20.0f, 1e-5f);
  EXPECT_NEAR(chest.z, 31.3f, 1e-4f);

  tools::TestPlayer bare;
  bare.SetTMLocalToWorld(placed);
  EXPECT_EQ(bare.GetLocation().z, 30.0f);
}

// An event record of an arms animation goes to the arms' script and on to their player.
TEST_F(Arms, AnAnimationsEventReachesTheArmsScriptAndThePlayer) {
  Dornal::Character::Opcode op{};
  op.m_kind = uint16_t(0xC804);
  m_player.ClearScriptEvents();
  EXPECT_TRUE(m_arms->GetOpcodeHandler().Execute(op));
  EXPECT_TRUE(Has(m_script.Events(), 49));
  EXPECT_TRUE(Has(m_player.GetScriptEvents(), 49));
}

// The death camera of a multiplayer owner freezes the arms; they are still drawn unless hidden.
TEST(ArmsFrame, TheOwnersDeathCameraFreezesTheArmsButNotTheirDrawing) {
  ArmsWorld world;
  ArmsStates hands{"RifleHands", {"Fire"}};
  PlayerWeaponObject rifle;
  rifle.SetAnimFolder("Rifle");
  testing_support::WeaponScriptFor script(rifle);
  PlayerMP player;
  PlayerArms* arms = ArmsWorld::Give(player);
  ASSERT_NE(arms, nullptr);
  arms->SetScript(&script.Object());
  constexpr int kDone = 77;
  for (bool deathCamera : {true, false}) {
    SCOPED_TRACE(deathCamera);
    if (deathCamera)
      player.StartDeathCamera();
    else
      player.EndDeathCamera();
    arms->PlayAnimation(&rifle, "Fire", 0, kDone, 0.0f);
    arms->BeginUpdate(1.0f);
    arms->PostUpdate(1.0f);
    EXPECT_EQ(Has(script.Events(), kDone), !deathCamera) << "the animation's end";
    EXPECT_EQ(arms->GetSkinnedRenderNode()->m_bDrawEnabled, 1);
  }
  arms->m_hidden = 1;
  arms->PostUpdate(1.0f);
  EXPECT_EQ(arms->GetSkinnedRenderNode()->m_bDrawEnabled, 0);
}

}  // namespace
