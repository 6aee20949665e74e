#pragma once
// For tests that make animated objects from written resources: the resource manager with its
// registry, asset table and default type, and the animated-object factory's classes, started in
// the order the game starts them. The test's own level and pools come after.

#include "character/skeletondata.h"
#include "loading/resourcemanager/defaulttype.h"
#include "object/animobjectfactory.h"
#include "system/assettable.h"
#include "system/registry.h"

namespace tools {

// False when the resource manager or a class it needs could not start.
inline bool StartAnimObjectResources() {
  if (!Velmora::ResourceManager::Initialize() || !System::Registry::Manager::InitClass() ||
      !System::AssetTable::InitClass())
    return false;
  Loading::ResourceManager::DefaultType::InitClass();
  Velmora::ResourceManager::RegisterDefault(*Loading::ResourceManager::DefaultType::GetSingleton());
  IAnimObjectFactory::InitClass();
  Dornal::Character::SkeletonData::Reset();
  return true;
}

}  // namespace tools
