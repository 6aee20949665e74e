// Rig aliases measured at the level's fix-up from their animations: a definition's "Skeleton" asset
// is loaded, each entry takes the anchor joint's place at the start of its animation and each exit
// its place at the end, turned into the pose relative to the rig, with its core pose and direction
// bits; scene exits and aliases without an animation keep what the resource gives.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ai/runtimerig.h"
#include "ai/runtimerigprivate.h"
#include "anim/taskfactory.h"
#include "character/animation.h"
#include "character/animationbank.h"
#include "character/skeletondata.h"
#include "character/state.h"
#include "corelib/crc32.h"
#include "loading/resourcemanager/defaulttype.h"
#include "nav_fixture.h"
#include "system/assettable.h"
#include "system/registry.h"
#include "testing/low_memory.h"
#include "testing/resourcestream.h"
#include "writers/animbank.h"
#include "writers/animstate.h"
#include "writers/playerweapon.h"
#include "writers/runtimerigs.h"
#include "writers/skeleton.h"

namespace {

using AI::RuntimeRig::AliasDefinition;
using AI::RuntimeRig::RigManager;
using AI::RuntimeRig::RigManagerPrivate;
namespace rr = AI::RuntimeRig;

uint32_t RigmCrc(const char* text) { return Qel::CRC32::CalcString(text); }

const uint32_t kRigmPackage = RigmCrc("rigm.package");
const uint32_t kRigmEntry = RigmCrc("rigm.entry");
const uint32_t kRigmExit = RigmCrc("rigm.exit");
const uint32_t kRigmTurn = RigmCrc("rigm.turn");
const uint32_t kRigmSkeleton = RigmCrc("rigm.skeleton");
const uint32_t kRigmCover = RigmCrc("rigm.cover");
const uint32_t kRigmScene = RigmCrc("rigm.scene");
constexpr uint16_t kRigmCorePoseOp = 0xC811;
constexpr float kRigmQuarter = 1.5707964f;
constexpr float kRigmScale = 1.092f;  // the soldiers' skeleton scale, which the rig skeleton takes

// An animation of half a second (16 keys at 30 a second) moving the anchor joint evenly from one
// place to another while it turns evenly about z, with core poses at its first and last keys.
tools::AnimationDesc RigmAnchorMove(uint32_t crc, CVector3 from, CVector3 to, float turn) {
  tools::AnimationDesc animation;
  animation.crc = crc;
  animation.duration = 0.5f;
  tools::AnimJointDesc anchor;
  anchor.crc = RigmCrc("JO_anchor");
  for (uint16_t frame = 0; frame <= 15; ++frame) {
    const float t = float(frame) / 15.0f;
    animation.frames.push_back(frame);
    anchor.translation.emplace_back(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t,
                                    from.z + (to.z - from.z) * t);
    anchor.rotation.push_back({0.0f, 0.0f, std::sin(0.5f * turn * t), std::cos(0.5f * turn * t)});
  }
  animation.joints = {anchor};
  return animation;
}

std::vector<tools::StateEventDesc> RigmCorePoses(uint32_t first, uint32_t last) {
  return {{0, kRigmCorePoseOp, first, 0}, {15, kRigmCorePoseOp, last, 0}};
}

// The package with its three animations, loaded and registered as the level's animations are.
class RigAliasMeasure : public ::testing::Test {
 protected:
  void SetUp() override {
    AI::Pathfinding::PathfinderManager::Init();
    ASSERT_TRUE(navtest::Import(navtest::Row(1)));
    Velmora::ResourceManager::Initialize();
    // Assets land in the asset table, where the rig manager finds its skeleton.
    ASSERT_TRUE(System::Registry::Manager::InitClass());
    ASSERT_TRUE(System::AssetTable::InitClass());
    Loading::ResourceManager::DefaultType::InitClass();
    RigManager::InitClass();
    // The entry starts away from the anchor's rest and moves on; the exit ends 2 to the left and
    // 0.5 ahead; the turn ends 2 ahead, a quarter turn to the left.
    auto bank = tools::LowCopy(tools::WriteAnimationBank(
        {RigmAnchorMove(kRigmEntry, CVector3(0.3f, -0.1f, 0.0f), CVector3(3.0f, 3.0f, 0.0f), 0.0f),
         RigmAnchorMove(kRigmExit, CVector3(0.0f, 0.0f, 0.0f), CVector3(-2.0f, 0.5f, 0.0f), 0.0f),
         RigmAnchorMove(kRigmTurn, CVector3(0.0f, 0.0f, 0.0f), CVector3(0.0f, 2.0f, 0.0f), kRigmQuarter)},
        tools::ChannelForm::kRaw));
    Dornal::Character::AnimationBank::g_pBank =
        Dornal::Character::AnimationBank::Load(bank.data(), uint32_t(bank.size()));
    ASSERT_NE(Dornal::Character::AnimationBank::g_pBank, nullptr);
    tools::StateDesc state;
    state.substates = {{"rigm.entry", tools::StateAnimation(kRigmEntry, 1, 1, RigmCorePoses(21, 722))},
                       {"rigm.exit", tools::StateAnimation(kRigmExit, 1, 1, RigmCorePoses(722, 51))},
                       {"rigm.turn", tools::StateAnimation(kRigmTurn, 1, 1, RigmCorePoses(722, 21))}};
    const std::vector<uint8_t> block = tools::WriteAnimationState(state);
    m_state = Dornal::Character::State::Load(block.data(), int32_t(block.size()), "rigm.package");
    ASSERT_TRUE(m_state);
    const uint32_t animations[] = {kRigmEntry, kRigmExit, kRigmTurn};
    for (unsigned i = 0; i < 3; ++i)
      Dornal::Anim::Pose::TaskFactory::Instance()->RegisterFactory(kRigmPackage, animations[i],
                                                                   m_state->GetSubstate(i));
  }
  void TearDown() override {
    RigManager::Shutdown();
    Dornal::Anim::Pose::TaskFactory::Shutdown();
    m_state = nullptr;
    Dornal::Character::State::UnloadAll();
    Dornal::Character::Animation::Shutdown();
    System::AssetTable::Shutdown();
    Loading::ResourceManager::DefaultType::Shutdown();
    Dornal::Character::SkeletonData::Reset();
    AI::Pathfinding::PathfinderManager::Shutdown();
  }

  // A cover and a scene definition of the package, their aliases as given, and the skeleton asset
  // (a root and the anchor joint) under `asset`; the cover names `named` as its skeleton.
  static bool LoadLevel(uint32_t named, uint32_t asset = kRigmSkeleton) {
    std::vector<tools::SkeletonJointDesc> joints(2);
    joints[0].name = "root";
    joints[0].skin.GetSlot(0);
    joints[1].name = "JO_anchor";
    joints[1].skin.GetSlot(0);
    joints[1].parent = 0;
    tools::RigDefinitionDesc cover{kRigmCover, rr::kRigTypeCover, kRigmPackage, 1.0f, 2, 2, false, {}, named};
    tools::RigDefinitionDesc scene{kRigmScene, rr::kRigTypeAmbientICS, kRigmPackage, 0.5f, 1, 1, false, {}};
    const tools::RigVec3 given{4.0f, 0.0f, 0.0f};
    const tools::RigRotation turned{0.0f, 0.0f, 0.6f, -0.8f};
    return tools::ReadWholeStream(tools::WriteResourceStream({
        tools::AssetResource(asset, tools::WriteSkeleton(joints)),
        tools::RigDefinitionResource(cover),
        tools::RigDefinitionResource(scene),
        tools::RigAliasResource(1, true, {kRigmCover, given, turned, 0x11, kRigmEntry, false}),
        tools::RigAliasResource(2, true, {kRigmCover, given, turned, 0x12, RigmCrc("rigm.none"), false}),
        tools::RigAliasResource(3, false, {kRigmCover, given, turned, 0x13, kRigmExit, false}),
        tools::RigAliasResource(4, false, {kRigmCover, given, turned, 0x14, kRigmTurn, false}),
        tools::RigAliasResource(5, true, {kRigmScene, given, turned, 0x15, kRigmExit, false}),
        tools::RigAliasResource(6, false, {kRigmScene, given, turned, 0x16, kRigmExit, false}),
    }));
  }
  static RigManagerPrivate& Manager() { return static_cast<RigManagerPrivate&>(RigManager::GetSingleton()); }
  static AliasDefinition& Entry(uint32_t definition, int i) {
    return Manager().GetRigDefinitionByName(definition)->entries[i];
  }
  static AliasDefinition& Exit(uint32_t definition, int i) {
    return Manager().GetRigDefinitionByName(definition)->exits[i];
  }
  // The alias kept the resource's pose, core pose and (no) direction bits.
  static void ExpectAsGiven(const AliasDefinition& alias, uint32_t corePose, const char* what) {
    EXPECT_FLOAT_EQ(alias.position.x, 4.0f) << what;
    EXPECT_FLOAT_EQ(alias.position.y, 0.0f) << what;
    EXPECT_FLOAT_EQ(alias.rotation.w, 0.8f) << what;
    EXPECT_FLOAT_EQ(alias.rotation.z, 0.6f) << what;
    EXPECT_EQ(alias.corePose, corePose) << what;
    EXPECT_EQ(alias.flags, 0u) << what;
  }

  Dornal::Character::StateHandle m_state;
};

TEST_F(RigAliasMeasure, EntriesTakeTheAnchorsStartAndExitsItsEndRelativeToTheRig) {
  ASSERT_TRUE(LoadLevel(kRigmSkeleton));
  ASSERT_NE(Manager().GetSkeleton(), nullptr) << "loaded from the cover's field";
  EXPECT_FLOAT_EQ(Manager().GetSkeleton()->GetScale(), kRigmScale);
  RigManager::Startup();
  EXPECT_EQ(Manager().GetSkeleton(), nullptr) << "gone once the aliases are measured";

  // The rig stands where the anchor would be taken back to the origin: the alias is the inverse
  // of the anchor's place, at the soldiers' scale.
  const AliasDefinition& entry = Entry(kRigmCover, 0);
  EXPECT_NEAR(entry.position.x, -0.3f * kRigmScale, 1e-4f);
  EXPECT_NEAR(entry.position.y, 0.1f * kRigmScale, 1e-4f);
  EXPECT_NEAR(std::fabs(entry.rotation.w), 1.0f, 1e-5f) << "no turn at the start";
  EXPECT_EQ(entry.corePose, 21u) << "the animation's first core pose";
  EXPECT_EQ(entry.flags, rr::kAliasFlagCentre) << "within 0.5 of the rig";

  const AliasDefinition& exit = Exit(kRigmCover, 0);
  EXPECT_NEAR(exit.position.x, 2.0f * kRigmScale, 1e-4f);
  EXPECT_NEAR(exit.position.y, -0.5f * kRigmScale, 1e-4f);
  EXPECT_EQ(exit.corePose, 51u) << "the animation's last core pose";
  EXPECT_EQ(exit.flags, rr::kAliasFlagRight);

  // A quarter turn to the left at the end: the rig is a quarter turn to the right of the alias,
  // still 2 away.
  const AliasDefinition& turn = Exit(kRigmCover, 1);
  EXPECT_NEAR(std::hypot(turn.position.x, turn.position.y), 2.0f * kRigmScale, 1e-3f);
  // It faces as a rig placed a quarter turn to the right faces.
  CMatrix back;
  back.BuildRot(CVector3(0.0f, 0.0f, 1.0f), -kRigmQuarter);
  rr::IRigInstance probe(rr::kRigTypeCover, kRigmPackage);
  probe.SetLocalToWorld(back);
  const CQuaternion& want = probe.GetRotation();
  const CQuaternion& got = turn.rotation;
  EXPECT_NEAR(std::fabs(got.w * want.w + got.x * want.x + got.y * want.y + got.z * want.z), 1.0f, 1e-4f);
  EXPECT_NEAR(std::fabs(got.w), std::cos(kRigmQuarter / 2.0f), 1e-3f) << "a quarter turn";
  EXPECT_EQ(turn.corePose, 21u);
  EXPECT_NE(turn.flags & (rr::kAliasFlagLeft | rr::kAliasFlagRight | rr::kAliasFlagFront | rr::kAliasFlagBack), 0u);

  ExpectAsGiven(Entry(kRigmCover, 1), 0x12, "an entry whose animation the package lacks");
  // A scene's entries are measured, its exits are placed by hand.
  EXPECT_NEAR(Entry(kRigmScene, 0).position.x, 0.0f, 1e-4f);
  EXPECT_EQ(Entry(kRigmScene, 0).flags, rr::kAliasFlagCentre);
  ExpectAsGiven(Exit(kRigmScene, 0), 0x16, "a scene's exit");
}

TEST_F(RigAliasMeasure, WithoutItsSkeletonAssetEveryAliasKeepsItsGivenPose) {
  ASSERT_TRUE(LoadLevel(RigmCrc("rigm.missing")));
  EXPECT_EQ(Manager().GetSkeleton(), nullptr);
  RigManager::Startup();
  ExpectAsGiven(Entry(kRigmCover, 0), 0x11, "entry");
  ExpectAsGiven(Exit(kRigmCover, 0), 0x13, "exit");
}

}  // namespace
