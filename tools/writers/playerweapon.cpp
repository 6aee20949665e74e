/*
 * Turns a weapon description into a resource: the asset references come first in a fixed order,
 * then the caller's own fields. AssetResource makes the resources that those references name, so
 * the id given to it is the one to put in the description.
 */
#include "writers/playerweapon.h"

#include "corelib/crc32.h"

namespace tools {

namespace {

// A type no handler takes, so that its resources are filed as assets.
constexpr uint32_t kAssetType = 0x5E5E0001;

}  // namespace

StreamResource PlayerWeaponResource(const PlayerWeaponDesc& desc) {
  namespace F = PlayerWeaponFields;
  StreamResource r{Qel::CRC32::CalcString(desc.name.c_str()), Qel::CRC32::CalcString("PlayerWeaponType"), {}};
  if (desc.skeleton) r.fields.push_back(CRCField(F::kSkeleton, *desc.skeleton));
  if (desc.skinnedMesh) r.fields.push_back(CRCField(F::kSkinnedMesh, *desc.skinnedMesh));
  // Each texture becomes its own field under the same id, so only their order tells them apart.
  for (uint32_t id : desc.textures) r.fields.push_back(CRCField(F::kTexture, id));
  for (uint32_t id : desc.staticMeshes) r.fields.push_back(CRCField(F::kStaticMesh, id));
  if (desc.aimOverlay) r.fields.push_back(CRCField(F::kAimOverlay, *desc.aimOverlay));
  if (!desc.animFolder.empty()) r.fields.push_back(TextField(F::kAnimFolder, desc.animFolder));
  r.fields.insert(r.fields.end(), desc.fields.begin(), desc.fields.end());
  return r;
}

StreamResource AssetResource(uint32_t id, std::span<const uint8_t> data) {
  return {id, kAssetType, {AssetField(1, data)}};
}

}  // namespace tools
