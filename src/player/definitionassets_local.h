#pragma once
// The assets a first-person definition resource names by id (skeleton, skinned mesh, textures,
// static meshes), found among the blocks the stream's default handler keeps. Shared by the
// weapon and arms definition handlers.

#include <cstdint>
#include <memory>

#include "loading/resourcemanager/resourcemanager.h"

namespace Dornal::Anim::Pose {
class Mesh;
}
namespace Dornal::Character {
class SkeletonData;
}

namespace ResourceManager {

// A definition's list of named assets, filled field by field while one resource is read.
class DefinitionAssets {
 public:
  using Field = Velmora::ResourceManager::Field;

  // The most assets of one kind a resource may name; further ones are ignored (debug print).
  static constexpr int kMaxAssets = 32;

  // The asset a field names and its size; null (size 0) when the stream did not carry it.
  static void* FindAsset(const Field& field, uint32_t& size);
  // The skeleton and the skinned mesh the field names, and the asset's size; null when the
  // stream did not carry it or it does not read.
  static Dornal::Character::SkeletonData* LoadSkeleton(const Field& field, int32_t& size);
  static std::shared_ptr<Dornal::Anim::Pose::Mesh> LoadSkinnedMesh(const Field& field, int32_t& size);

  void Clear() { *this = DefinitionAssets(); }
  // Appends the asset the field names (null when absent). When the list is full nothing is
  // written: a debug print names the handler, the kind of asset and the definition.
  void Append(const Field& field, const char* handler, const char* what, uint32_t defId);
  // Binds every non-null asset of the list, as a texture archive, to the mesh.
  void BindTextures(Dornal::Anim::Pose::Mesh& mesh) const;

  int Count() const { return m_count; }
  void* Data(int i) const { return i >= 0 && i < m_count ? m_data[i] : nullptr; }
  uint32_t Size(int i) const { return i >= 0 && i < m_count ? m_size[i] : 0; }

 private:
  void* m_data[kMaxAssets] = {};
  uint32_t m_size[kMaxAssets] = {};
  int m_count = 0;
};

}  // namespace ResourceManager
