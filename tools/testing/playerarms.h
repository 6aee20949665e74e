#pragma once
// First-person arms for tests: a written "PlayerArmsType" resource with a written skeleton, read
// through the registered handlers, and the pools and render nodes the animated-object factory
// makes the arms from. Joints are given with their still positions (their parent is the root).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ai_script/objectcreation.h"
#include "anim/pose/transition.h"
#include "anim/taskfactory.h"
#include "character/skeletondata.h"
#include "character/state.h"
#include "corelib/crc32.h"
#include "gamerecords/leveldata.h"
#include "loading/resourcemanager/defaulttype.h"
#include "object/animobjectfactoryprivate.h"
#include "player/player.h"
#include "player/playerarms.h"
#include "scene/rendernodefactory.h"
#include "scene/scene.h"
#include "system/assettable.h"
#include "system/registry.h"
#include "testing/resourcestream.h"
#include "writers/animstate.h"
#include "writers/playerarms.h"
#include "writers/playerweapon.h"
#include "writers/skeleton.h"

namespace testing_support {

struct ArmsJoint {
  std::string name;
  CVector3 at{0.0f, 0.0f, 0.0f};
};

// The arms' joints the player's camera, movement and aim read.
inline std::vector<ArmsJoint> StandardArmsJoints() {
  return {{"character_root", {0.0f, 0.0f, 0.0f}},
          {"JO_pelvis", {0.0f, 0.0f, 1.0f}},
          {"JO_thoracic", {0.0f, 0.0f, 1.3f}},
          {"JO_meatShieldCam", {0.0f, 0.0f, 1.6f}},
          {"JO_object_R", {0.2f, 0.4f, 1.3f}}};
}

// Sets up the handlers and pools on construction and takes them down on destruction.
class ArmsWorld {
 public:
  static constexpr uint32_t kSkeletonAsset = 0x5E5E0A01;

  ArmsWorld() {
    Velmora::ResourceManager::Initialize();
    EXPECT_TRUE(System::Registry::Manager::InitClass());
    EXPECT_TRUE(System::AssetTable::InitClass());
    Loading::ResourceManager::DefaultType::InitClass();
    Velmora::ResourceManager::RegisterDefault(*Loading::ResourceManager::DefaultType::GetSingleton());
    PlayerArms::InitClass();
    Level::InitClass();
    Level::GetLevelData()->m_skinnedRenderNodeCount = 8;
    Level::GetLevelData()->m_rigidRenderNodeCount = 8;  // the weapon's flash prop
    RenderNodeFactory::Init();
    EXPECT_TRUE(InitObjectCreators(0));
    AnimObjectFactoryPrivate::Init();
  }
  ~ArmsWorld() {
    CScene::Reset();
    AnimObjectFactoryPrivate::Shutdown();
    ShutdownObjectCreators();
    RenderNodeFactory::Shutdown();
    PlayerArms::ShutdownHandler();
    System::AssetTable::Shutdown();
    Loading::ResourceManager::DefaultType::Shutdown();
    Dornal::Character::SkeletonData::Reset();
  }
  ArmsWorld(const ArmsWorld&) = delete;
  ArmsWorld& operator=(const ArmsWorld&) = delete;

  // Reads an arms resource named `name` with a skeleton of these joints.
  static bool Load(const char* name, const std::vector<ArmsJoint>& joints,
                   std::vector<tools::StreamField> fields = {}) {
    std::vector<tools::SkeletonJointDesc> skeleton;
    for (const ArmsJoint& joint : joints) {
      tools::SkeletonJointDesc desc;
      desc.name = joint.name;
      desc.skin = CMatrix().GetSlot(0);
      desc.parent = skeleton.empty() ? -1 : 0;
      desc.stillTranslation = joint.at;
      if (!skeleton.empty()) desc.stillTranslation.Sub(joint.at, joints[0].at);
      skeleton.push_back(desc);
    }
    static std::vector<uint8_t> s_block;
    s_block = tools::WriteSkeleton(skeleton);
    tools::PlayerArmsDesc arms{.name = name, .skeleton = kSkeletonAsset, .fields = std::move(fields)};
    return tools::ReadWholeStream(
        tools::WriteResourceStream({tools::AssetResource(kSkeletonAsset, s_block), tools::PlayerArmsResource(arms)}));
  }

  // Gives the player arms of the definition "PlayerArms" with these joints; null when none came.
  static PlayerArms* Give(Player& player, const std::vector<ArmsJoint>& joints = StandardArmsJoints()) {
    if (!Load("PlayerArms", joints)) return nullptr;
    player.SetupPlayerArms(Qel::CRC32::CalcString("PlayerArms"));
    return player.GetArms();
  }
};

// An animation state of that name (a folder such as "Spine" or "RifleHands") whose sub-states are
// the animations given, each one a task the choreographer can play.
class ArmsStates {
 public:
  ArmsStates(const char* name, const std::vector<std::string>& animations) {
    tools::StateDesc desc;
    for (const std::string& animation : animations) desc.substates.push_back({animation, tools::StateMessage()});
    m_block = tools::WriteAnimationState(desc);
    m_state = Dornal::Character::State::Load(m_block.data(), int32_t(m_block.size()), name);
    if (!m_state) return;
    for (unsigned i = 0; i < animations.size(); ++i)
      Dornal::Anim::Pose::TaskFactory::Instance()->RegisterFactory(
          Qel::CRC32::CalcString(name), Qel::CRC32::CalcString(animations[i].c_str()), m_state->GetSubstate(i));
  }
  ~ArmsStates() {
    Dornal::Anim::Pose::TaskFactory::Shutdown();
    m_state = nullptr;
    Dornal::Character::State::UnloadAll();
  }
  ArmsStates(const ArmsStates&) = delete;
  ArmsStates& operator=(const ArmsStates&) = delete;

 private:
  std::vector<uint8_t> m_block;
  Dornal::Character::StateHandle m_state;
};

// The CRC-32 of the animation the partition plays (null: the whole skeleton); 0 for none.
inline unsigned PlayingOn(PlayerArms& arms, const Dornal::Character::Skeleton::Partition* partition) {
  const Dornal::Anim::Pose::Choreographer::Context* context = arms.GetChoreographer()->FindContext(partition);
  return context ? context->m_substate : 0;
}
inline unsigned SpineAnimation(PlayerArms& arms) { return PlayingOn(arms, &PlayerArms::m_partitionSpine); }
// True when the spine's animation cut in: its task is the animation itself, not a blend into it.
inline bool SpineCutIn(PlayerArms& arms) {
  const Dornal::Anim::Pose::Choreographer::Context* context =
      arms.GetChoreographer()->FindContext(&PlayerArms::m_partitionSpine);
  return context && context->m_task && !dynamic_cast<const Dornal::Anim::Pose::Transition*>(context->m_task.get());
}

}  // namespace testing_support
