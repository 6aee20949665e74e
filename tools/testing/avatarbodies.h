#pragma once
// Multiplayer bodies for tests: a level whose body pool builds the players' third-person bodies
// from a written body definition over a written skeleton, started as the game starts them and
// taken down on destruction. Players made before it give their bodies back before it goes.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "character/skeleton.h"
#include "corelib/crc32.h"
#include "gamerecords/level.h"
#include "gamerecords/leveldata.h"
#include "loading/resourcemanager/defaulttype.h"
#include "object/animobjectfactoryprivate.h"
#include "player/avatarbody.h"
#include "scene/rendernodefactory.h"
#include "scene/scene.h"
#include "system/alloc.h"
#include "system/assettable.h"
#include "testing/animobjectresources.h"
#include "testing/resourcestream.h"
#include "writers/playerweapon.h"
#include "writers/resourcestream/animobjecttype.h"
#include "writers/skeleton.h"

namespace testing_support {

struct AvatarBodyDesc {
  const char* skin = "AvatarSkin";  // the definition's name; its CRC-32 is the players' skin
  uint32_t skeletonAsset = 0x5E5E0B01;
  std::optional<int32_t> helmet{};  // the static-object definition the body's helmet flies as
};

class AvatarBodyWorld {
 public:
  explicit AvatarBodyWorld(const AvatarBodyDesc& desc = {}) : m_skin(Qel::CRC32::CalcString(desc.skin)) {
    mallocinit();
    EXPECT_TRUE(tools::StartAnimObjectResources());
    Level::InitClass();
    Level::GetLevelData()->m_skinnedRenderNodeCount = 8;
    RenderNodeFactory::Init();
    std::vector<tools::SkeletonJointDesc> joints;
    for (const char* name : {"character_root", "JO_pelvis", "JO_lumbar2", "JO_thoracic", "JO_object_R", "JO_helmet"})
      joints.push_back({name, CMatrix().GetSlot(0), joints.empty() ? -1 : 0});
    EXPECT_TRUE(tools::ReadWholeStream(tools::WriteResourceStream(
        {tools::AssetResource(desc.skeletonAsset, tools::WriteSkeleton(joints)),
         tools::AnimObjectResource({.name = desc.skin, .skeleton = desc.skeletonAsset, .helmet = desc.helmet})})));
    AnimObjectFactoryPrivate::Init();
  }
  ~AvatarBodyWorld() {
    AnimObjectFactoryPrivate::Shutdown();
    CScene::Reset();
    RenderNodeFactory::Shutdown();
    Level::ShutdownClass();
    System::AssetTable::Shutdown();
    Loading::ResourceManager::DefaultType::Shutdown();
    // The bodies' shared partitions were made over this skeleton.
    CAvatarBody::m_partitionUpper = Dornal::Character::Skeleton::Partition();
    CAvatarBody::m_partitionLower = Dornal::Character::Skeleton::Partition();
  }
  AvatarBodyWorld(const AvatarBodyWorld&) = delete;
  AvatarBodyWorld& operator=(const AvatarBodyWorld&) = delete;

  // The skin setting that has the players' bodies built from this definition.
  uint32_t GetSkin() const { return m_skin; }

 private:
  uint32_t m_skin;
};

}  // namespace testing_support
