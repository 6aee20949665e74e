// The multiplayer player's pair of third-person bodies, made from the animated-object factory's
// body pool: which body follows the player through deaths and respawns, the General's own body,
// class changes, and a pool that could give one body only.
#include "player/avatarbodypair_local.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "character/skeleton.h"
#include "character/skeletondata.h"
#include "corelib/crc32.h"
#include "gamerecords/level.h"
#include "gamerecords/leveldata.h"
#include "loading/resourcemanager/defaulttype.h"
#include "object/animobjectfactory.h"
#include "object/animobjectfactoryprivate.h"
#include "platform/os/persistent.h"
#include "player/avatarbody.h"
#include "scene/rendernodefactory.h"
#include "scene/scene.h"
#include "system/alloc.h"
#include "system/assettable.h"
#include "system/registry.h"
#include "testing/animobjectresources.h"
#include "testing/resourcestream.h"
#include "writers/playerweapon.h"
#include "writers/resourcestream/animobjecttype.h"
#include "writers/skeleton.h"

namespace {

uint32_t BpCrc(const char* text) { return Qel::CRC32::CalcString(text); }

constexpr uint32_t kBpSkeletonAsset = 0xB0A10001;
// Each definition names its own helmet, so a body shows which definition it was last built from.
const uint32_t kBpSkin = BpCrc("BpSkin");
const uint32_t kBpSkinHelmet = BpCrc("BpSkinHelmet");
const uint32_t kBpGeneralHelmet = BpCrc("BpGeneralHelmet");

class BpAvatar : public IAvatarContext {
 public:
  float GetHealth() const override { return 100.0f; }
  float GetHealthMax() const override { return 100.0f; }
  bool SetHealth(float /*health*/) override { return true; }
  SceneNode* GetSceneNode() override { return &m_node; }
  SceneNode m_node;
};

// A level whose body pool holds two bodies, with the skin's and the General's definitions.
class AvatarBodyPairs : public ::testing::Test {
 protected:
  void SetUp() override {
    mallocinit();
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    ASSERT_TRUE(tools::StartAnimObjectResources());
    CScene::Reset();
    Level::InitClass();
    Level::GetLevelData()->m_skinnedRenderNodeCount = 4;
    Level::GetLevelData()->m_avatarBodyCount = 2;
    RenderNodeFactory::Init();

    std::vector<tools::SkeletonJointDesc> joints;
    for (const char* name : {"character_root", "JO_pelvis", "JO_hip_L", "JO_hip_R", "JO_lumbar2", "JO_thoracic",
                             "JO_object_R", "JO_helmet"})
      joints.push_back({name, CMatrix().GetSlot(0), joints.empty() ? -1 : 0});
    tools::StreamResource general = tools::AnimObjectResource(
        {.name = "BpGeneral", .skeleton = kBpSkeletonAsset, .helmet = int32_t(kBpGeneralHelmet)});
    general.id = CAvatarBodyPair::kGeneralSkin;
    ASSERT_TRUE(tools::ReadWholeStream(tools::WriteResourceStream(
        {tools::AssetResource(kBpSkeletonAsset, tools::WriteSkeleton(joints)),
         tools::AnimObjectResource({.name = "BpSkin", .skeleton = kBpSkeletonAsset, .helmet = int32_t(kBpSkinHelmet)}),
         tools::AnimObjectResource({.name = "BpCrate", .skeleton = kBpSkeletonAsset}), general})));
    AnimObjectFactoryPrivate::Init();
  }
  void TearDown() override {
    m_pair.Release();
    AnimObjectFactoryPrivate::Shutdown();
    CScene::Reset();
    RenderNodeFactory::Shutdown();
    Level::ShutdownClass();
    System::AssetTable::Shutdown();
    Loading::ResourceManager::DefaultType::Shutdown();
    OSHostUnmapPersistent();
    // The bodies' shared partitions were made over this test's skeleton.
    CAvatarBody::m_partitionUpper = Dornal::Character::Skeleton::Partition();
    CAvatarBody::m_partitionLower = Dornal::Character::Skeleton::Partition();
  }

  // As the multiplayer player loads its model.
  void Load(int mpClass) {
    ASSERT_TRUE(m_pair.Alloc(mpClass, 0, kBpSkin));
    m_pair.InitSkin(&m_avatar, 1);
    m_pair.Respawn();
  }
  CAvatarBody& Body(int index) { return *m_pair.GetBody(index); }
  static int BodiesInUse() { return AnimObjectFactoryPrivate::m_avatarBodyFactory.GetNumUsed(); }

  BpAvatar m_avatar;
  CAvatarBodyPair m_pair;
};

TEST_F(AvatarBodyPairs, AFreshPairStartsOnBodyOneAndEachDeathMovesToTheOther) {
  Load(0);
  ASSERT_NE(m_pair.GetBody(0), nullptr);
  ASSERT_NE(m_pair.GetBody(1), nullptr);
  EXPECT_EQ(BodiesInUse(), 2);
  EXPECT_EQ(m_pair.GetCurrentIndex(), 1);
  EXPECT_EQ(Body(1).m_dead, 0);
  EXPECT_EQ(Body(0).m_dead, 1);
  EXPECT_EQ(Body(1).GetPlayerIndex(), 1);
  EXPECT_EQ(Body(0).GetPlayerIndex(), 1) << "both bodies are set up for the player";

  m_pair.Respawn();
  EXPECT_EQ(m_pair.GetCurrentIndex(), 1) << "a living body is kept";

  m_pair.SetAvatarStance(Player::STANCE_CROUCHED);
  m_pair.TriggerEvent(CAvatarBody::AVATAR_EVENT_DEATH);
  EXPECT_EQ(Body(1).m_dead, 1) << "events reach the current body";
  m_pair.AttachFlag(0x644c7e5d);
  m_pair.Respawn();
  EXPECT_EQ(m_pair.GetCurrentIndex(), 0);
  EXPECT_EQ(Body(0).m_dead, 0);
  EXPECT_EQ(Body(1).m_dead, 1) << "the corpse stays where it fell";
  EXPECT_EQ(Body(1).GetAttachPoint("JO_lumbar2"), -1) << "the corpse lets the flag go";
  EXPECT_EQ(Body(0).GetAttachPoint("JO_lumbar2"), -1) << "the flag does not come back with the new body";

  CMatrix at = CMatrix().GetSlot(0);
  at.SetPos(CVector3(3.0f, 4.0f, 0.0f));
  m_pair.SetAvatarTMLocalToWorld(at);
  CVector3 chest(0.0f, 0.0f, 0.0f);
  EXPECT_TRUE(m_pair.GetWorldThoracicJointPosition(chest));
  EXPECT_FLOAT_EQ(chest.x, 3.0f);
  EXPECT_FLOAT_EQ(chest.y, 4.0f);

  m_pair.Release();
  EXPECT_EQ(BodiesInUse(), 0);
  EXPECT_EQ(m_pair.GetBody(0), nullptr);
  EXPECT_EQ(m_pair.GetCurrentIndex(), 0) << "the index outlives the bodies";
  EXPECT_FALSE(m_pair.GetWorldThoracicJointPosition(chest));
}

// The General's own body for class 4, whatever the skin; leaving it re-skins both bodies, and a
// change between other classes re-skins nothing.
TEST_F(AvatarBodyPairs, AGeneralWearsHisOwnBodyOnBothUntilHeLeavesTheClass) {
  Load(CAvatarBodyPair::kClassGeneral);
  EXPECT_EQ(Body(0).GetHelmetPropId(), kBpGeneralHelmet);
  EXPECT_EQ(Body(1).GetHelmetPropId(), kBpGeneralHelmet);
  EXPECT_EQ(m_pair.GetSkin(), CAvatarBodyPair::kGeneralSkin);

  m_pair.SetMPClass(0);
  EXPECT_EQ(Body(0).GetHelmetPropId(), kBpSkinHelmet);
  EXPECT_EQ(Body(1).GetHelmetPropId(), kBpSkinHelmet);
  EXPECT_EQ(m_pair.GetSkin(), kBpSkin);
  EXPECT_EQ(m_pair.GetMPClass(), 0);

  for (int i = 0; i < 2; ++i) Body(i).SetHelmetPropId(0);
  m_pair.SetMPClass(2);
  EXPECT_EQ(Body(0).GetHelmetPropId(), 0u) << "no re-skin between two other classes";
  EXPECT_EQ(Body(1).GetMultiplayerClass(), 2);

  m_pair.SetMPClass(CAvatarBodyPair::kClassGeneral);
  EXPECT_EQ(Body(0).GetHelmetPropId(), kBpGeneralHelmet);
  EXPECT_EQ(Body(1).GetHelmetPropId(), kBpGeneralHelmet);
  EXPECT_EQ(m_pair.GetSkin(), CAvatarBodyPair::kGeneralSkin);
}

TEST_F(AvatarBodyPairs, AChangeToTheClassBody0HasDoesNothing) {
  Load(CAvatarBodyPair::kClassGeneral);
  Body(0).SetHelmetPropId(0);
  Body(1).SetMultiplayerClass(3);
  m_pair.SetMPClass(CAvatarBodyPair::kClassGeneral);
  EXPECT_EQ(Body(0).GetHelmetPropId(), 0u) << "not re-skinned";
  EXPECT_EQ(Body(1).GetMultiplayerClass(), 3) << "not even the class is stored";
}

// The pool had room for one body: the pair lives, dies and respawns on that one.
TEST_F(AvatarBodyPairs, WithOneBodyMissingThePairStaysOnTheOneItHas) {
  CAnimObject* crate = IAnimObjectFactory::GetSingleton()->AllocateObject(
      BpCrc("BpCrate"), IAnimObjectFactory::OBJECT_CLASS_ANIM, nullptr);
  ASSERT_NE(crate, nullptr);
  Load(0);
  ASSERT_EQ(m_pair.GetBody(1), nullptr);
  EXPECT_EQ(m_pair.GetCurrentIndex(), 0);
  EXPECT_EQ(Body(0).m_dead, 0);
  for (int death = 0; death < 2; ++death) {
    m_pair.TriggerEvent(CAvatarBody::AVATAR_EVENT_DEATH);
    ASSERT_EQ(Body(0).m_dead, 1);
    m_pair.Respawn();
    EXPECT_EQ(m_pair.GetCurrentIndex(), 0);
    EXPECT_EQ(Body(0).m_dead, 0);
  }
  IAnimObjectFactory::GetSingleton()->ReleaseObject(crate);
}

// A level restart empties the body pool under the player, and its slots may hold other objects
// before the player reloads its model: the pair forgets its bodies without touching those.
TEST_F(AvatarBodyPairs, BodiesThePoolTookBackAreForgottenNotGivenBackAgain) {
  Load(0);
  AnimObjectFactoryPrivate::Reset();
  CAnimObject* crate = IAnimObjectFactory::GetSingleton()->AllocateObject(
      BpCrc("BpCrate"), IAnimObjectFactory::OBJECT_CLASS_ANIM, nullptr);
  ASSERT_NE(crate, nullptr);
  m_pair.Release();
  EXPECT_EQ(m_pair.GetBody(0), nullptr);
  EXPECT_TRUE(AnimObjectFactoryPrivate::m_avatarBodyFactory.Holds(crate));
  EXPECT_EQ(BodiesInUse(), 1);
  IAnimObjectFactory::GetSingleton()->ReleaseObject(crate);
}

// Without a body to make (an unknown skin, or no room at all) the pair stays empty and every
// operation does nothing.
TEST_F(AvatarBodyPairs, APairWithoutBodiesRefusesAndIgnoresEverything) {
  EXPECT_FALSE(m_pair.Alloc(0, 0, BpCrc("BpNoSuchSkin")));
  EXPECT_EQ(BodiesInUse(), 0);
  m_pair.InitSkin(&m_avatar, 0);
  m_pair.Respawn();
  m_pair.TriggerEvent(CAvatarBody::AVATAR_EVENT_FIRE);
  m_pair.SetMPClass(2);
  m_pair.SetAvatarTMLocalToWorld(CMatrix().GetSlot(0));
  CVector3 chest(1.0f, 2.0f, 3.0f);
  EXPECT_FALSE(m_pair.GetWorldThoracicJointPosition(chest));
  EXPECT_FLOAT_EQ(chest.x, 1.0f);
  EXPECT_EQ(m_pair.GetMPClass(), -1);
  EXPECT_EQ(m_pair.GetSkin(), BpCrc("BpNoSuchSkin"));
}

}  // namespace
