/*
 * Looks up the assets that a definition's fields name and hands them on as a skeleton, a skinned
 * mesh or a list of blocks with their sizes. Every lookup goes through one method that gives size
 * 0 whenever the asset is null, and textures must be appended before they can be bound to a mesh.
 */
#include "player/definitionassets_local.h"

#include "anim/posemesh.h"
#include "character/skeleton.h"
#include "corelib/sysprint.h"
#include "loading/resourcemanager/defaulttype.h"

namespace ResourceManager {

void* DefinitionAssets::FindAsset(const Field& field, uint32_t& size) {
  size = 0;
  void* data = Loading::ResourceManager::DefaultType::FindAsset(field, &size);
  if (!data) size = 0;
  return data;
}

Dornal::Character::SkeletonData* DefinitionAssets::LoadSkeleton(const Field& field, int32_t& size) {
  uint32_t bytes = 0;
  void* data = FindAsset(field, bytes);
  size = int32_t(bytes);
  return Dornal::Character::Skeleton::Load(data, size);
}

std::shared_ptr<Dornal::Anim::Pose::Mesh> DefinitionAssets::LoadSkinnedMesh(const Field& field, int32_t& size) {
  uint32_t bytes = 0;
  void* data = FindAsset(field, bytes);
  size = int32_t(bytes);
  return Dornal::Anim::Pose::Mesh::Alloc(data, size);
}

void DefinitionAssets::Append(const Field& field, const char* handler, const char* what, uint32_t defId) {
  if (m_count >= kMaxAssets) {
    SysPrintMsg("%s: more than %d %s in definition %08x; ignored\n", handler, kMaxAssets, what, unsigned(defId));
    return;
  }
  // A missing asset still takes a slot, as null with size 0, so the indices keep the order of the
  // Append calls.
  m_data[m_count] = FindAsset(field, m_size[m_count]);
  ++m_count;
}

void DefinitionAssets::BindTextures(Dornal::Anim::Pose::Mesh& mesh) const {
  for (int i = 0; i < m_count; ++i)
    if (m_data[i]) mesh.Bind(static_cast<ShapeFile*>(m_data[i]));
}

}  // namespace ResourceManager
