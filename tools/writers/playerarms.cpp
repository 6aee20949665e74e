/*
 * Turns an arms description into a resource whose id and type are CRC-32 values of strings, adding
 * a field only for what the description sets.
 */
#include "writers/playerarms.h"

#include "corelib/crc32.h"

namespace tools {

StreamResource PlayerArmsResource(const PlayerArmsDesc& desc) {
  namespace F = PlayerArmsFields;
  StreamResource r{Qel::CRC32::CalcString(desc.name.c_str()), Qel::CRC32::CalcString("PlayerArmsType"), {}};
  if (desc.skeleton) r.fields.push_back(CRCField(F::kSkeleton, *desc.skeleton));
  if (desc.skinnedMesh) r.fields.push_back(CRCField(F::kSkinnedMesh, *desc.skinnedMesh));
  for (uint32_t id : desc.textures) r.fields.push_back(CRCField(F::kTexture, id));
  if (!desc.animFolder.empty()) r.fields.push_back(TextField(F::kAnimFolder, desc.animFolder));
  // These are appended unchecked, so an id already used above becomes a second field.
  r.fields.insert(r.fields.end(), desc.fields.begin(), desc.fields.end());
  return r;
}

}  // namespace tools
