/*
 * Builds one keyed resource from a description, appending the mesh ids first, then the optional
 * values that were given, and the caller's own fields at the end.
 */
#include "writers/resourcestream/staticobjecttype.h"

#include "corelib/crc32.h"

namespace tools {

StreamResource StaticObjectResource(const StaticObjectDesc& desc) {
  namespace F = StaticObjectFields;
  StreamResource r{Qel::CRC32::CalcString(desc.name.c_str()), Qel::CRC32::CalcString("StaticObjectType"), {}};
  for (uint32_t id : desc.meshes) r.fields.push_back(CRCField(F::kMesh, id));
  // The test is whether a value was given, not whether it is non-zero, so a set 0 is still
  // written.
  if (desc.flags) r.fields.push_back(IntField(F::kFlags, *desc.flags));
  if (desc.meshKind) r.fields.push_back(IntField(F::kMeshKind, *desc.meshKind));
  if (desc.dumpTypeName) r.fields.push_back(IntField(F::kDumpType, int32_t(*desc.dumpTypeName)));
  if (desc.lifetime) r.fields.push_back(IntField(F::kLifetime, *desc.lifetime));
  if (desc.mass) r.fields.push_back(FloatField(F::kMass, *desc.mass));
  if (desc.pushFactor) r.fields.push_back(FloatField(F::kPushFactor, *desc.pushFactor));
  r.fields.insert(r.fields.end(), desc.fields.begin(), desc.fields.end());
  return r;
}

}  // namespace tools
