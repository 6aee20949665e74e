/*
 * Turns a description of an animated object into one stream resource, adding fields in a fixed
 * order and leaving out those that are absent. An optional that holds 0 still counts as present
 * and is written.
 */
#include "writers/resourcestream/animobjecttype.h"

#include "corelib/crc32.h"

namespace tools {

StreamResource AnimObjectResource(const AnimObjectDesc& desc) {
  namespace F = AnimObjectFields;
  const char* type = desc.light ? "LightAnimObjectType" : "AnimObjectType";
  StreamResource r{Qel::CRC32::CalcString(desc.name.c_str()), Qel::CRC32::CalcString(type), {}};
  if (desc.skeleton) r.fields.push_back(CRCField(F::kSkeleton, *desc.skeleton));
  if (desc.collision) r.fields.push_back(CRCField(F::kCollision, *desc.collision));
  constexpr uint32_t kLevels[] = {F::kMeshLOD0, F::kMeshLOD1, F::kMeshLOD2};
  // Each position picks its own field id; meshes after the third are ignored.
  for (size_t i = 0; i < desc.lodMeshes.size() && i < 3; ++i)
    r.fields.push_back(CRCField(kLevels[i], desc.lodMeshes[i]));
  for (uint32_t id : desc.shapeFiles) r.fields.push_back(CRCField(F::kTexture, id));
  if (desc.scale) r.fields.push_back(FloatField(F::kScale, *desc.scale));
  if (desc.helmet) r.fields.push_back(IntField(F::kHelmet, *desc.helmet));
  if (desc.billboard) r.fields.push_back(IntField(F::kBillboard, *desc.billboard));
  for (uint32_t part : desc.hiddenParts) r.fields.push_back(CRCField(F::kHiddenPart, part));
  // Appended without a check for ids already written above, so a repeated id appears twice.
  r.fields.insert(r.fields.end(), desc.fields.begin(), desc.fields.end());
  return r;
}

}  // namespace tools
