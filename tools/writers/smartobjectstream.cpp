/*
 * Turns plain descriptions of smart objects into stream resources. Each builder opens a record
 * with the CRC-32 of its name and of its type name, then appends its fields in a fixed order. The
 * Add helpers hash the field names and leave out empty text, empty names and unset flags.
 * SmartObjectResources runs the builders over a whole set. Links between records are only hashes
 * or text here, and nothing checks that the record they name exists.
 */
#include "writers/smartobjectstream.h"

#include "corelib/crc32.h"

namespace tools {

namespace {

// The text passes as a C string, so anything after an embedded zero byte does not count towards
// the id.
uint32_t Crc(const std::string& text) { return Qel::CRC32::CalcString(text.c_str()); }

// The two threshold fields have no name in the data, only these ids.
constexpr uint32_t kThresholdEventId = 0x8017288b;
constexpr uint32_t kThresholdPercentId = 0x74590cc9;
constexpr uint32_t kThresholdEventNameId = 0xb5911522;

// Keeps the text itself as the value, where AddName keeps only its hash.
void AddText(StreamResource& r, const char* field, const std::string& text) {
  if (!text.empty()) r.fields.push_back(TextField(Crc(field), text));
}

// A field whose first word names an asset (or another record) by the CRC-32 of its name.
void AddName(StreamResource& r, const char* field, const std::string& name) {
  // The check comes before the hashing, so a missing name leaves no field instead of a reference
  // to the hash of an empty string.
  if (!name.empty()) r.fields.push_back(CRCField(Crc(field), Crc(name)));
}

// A flag that is off adds no field at all, not a field holding 0.
void AddFlag(StreamResource& r, const char* field, bool set) {
  if (set) r.fields.push_back(IntField(Crc(field), 1));
}

}  // namespace

StreamResource SobThresholdResource(const SobThresholdDesc& desc) {
  StreamResource r{Crc(desc.name), Crc("SOBHitPointThresholdType"), {}};
  // Both fields are written whatever they hold, even a percent of 0 or an empty event name, as
  // they bypass the Add helpers.
  r.fields.push_back(IntField(kThresholdPercentId, desc.percent));
  r.fields.push_back(TextField(kThresholdEventNameId, desc.eventName));
  return r;
}

StreamResource SobLODResource(const SobLODDesc& desc) {
  StreamResource r{Crc(desc.name), Crc("SOBLODLevelType"), {}};
  AddName(r, "rigidmesh", desc.rigidMesh);
  AddName(r, "skeletalmesh", desc.skeletalMesh);
  // Each texture gets a field of its own under the same field id, in list order.
  for (const std::string& texture : desc.textures) AddName(r, "texture", texture);
  return r;
}

StreamResource SobTransitionResource(const SobTransitionDesc& desc) {
  StreamResource r{Crc(desc.name), Crc("SOBStateTransitionType"), {}};
  // The target is kept as text, not as a hash: SmartObjectResources puts transitions ahead of
  // states, so the target's record comes later in the stream.
  AddText(r, "to_state", desc.toState);
  AddText(r, "event", desc.event);
  for (const std::string& action : desc.actions) r.fields.push_back(TextField(Crc("action"), action));
  return r;
}

StreamResource SobStateResource(const SobStateDesc& desc) {
  StreamResource r{Crc(desc.name), Crc("SOBStateType"), {}};
  AddFlag(r, "initialstate", desc.initial);
  for (const std::string& lod : desc.lods) AddName(r, "lod_level", lod);
  for (const std::string& t : desc.transitions) AddName(r, "state_transition", t);
  AddFlag(r, "collision", desc.collision);
  AddFlag(r, "motion", desc.motion);
  AddFlag(r, "targetable", desc.targetable);
  AddFlag(r, "irradiancelighting", desc.irradianceLighting);
  AddFlag(r, "dynamiclighting", desc.dynamicLighting);
  AddFlag(r, "disableastar", desc.disableAStar);
  AddFlag(r, "shootthrough", desc.shootThrough);
  AddText(r, "team", desc.team);
  AddText(r, "density", desc.density);
  AddText(r, "friction", desc.friction);
  AddText(r, "elasticity", desc.elasticity);
  AddText(r, "collisionshape", desc.collisionShape);
  AddName(r, "customcollisionshape", desc.customCollisionShape);
  AddName(r, "animation", desc.animation);
  AddText(r, "endmode", desc.endMode);
  AddName(r, "endmessage", desc.endMessage);
  AddText(r, "mesh_type", desc.meshType);
  AddName(r, "mesh_file", desc.meshFile);
  AddName(r, "skeleton", desc.skeleton);
  // Unlike the LODs, which repeat a field, all groups share one array field: two groups give one
  // field of two hashes.
  if (!desc.collisionGroups.empty()) {
    std::vector<uint32_t> groups;
    for (const std::string& g : desc.collisionGroups) groups.push_back(Crc(g));
    r.fields.push_back(WordsField(Crc("collisionId"), kStreamCRCArray, groups));
  }
  AddName(r, "RuntimeRigs", desc.runtimeRigs);
  return r;
}

StreamResource SobDefinitionResource(const SobDefinitionDesc& desc) {
  StreamResource r{Crc(desc.name), Crc("SmartObjectType"), {}};
  for (const std::string& s : desc.states) AddName(r, "state", s);
  for (const std::string& t : desc.thresholds) r.fields.push_back(CRCField(kThresholdEventId, Crc(t)));
  // The test is for a value being set, not for zero: hit points of 0 still write a field.
  if (desc.hitPoints) r.fields.push_back(IntField(Crc("hitpoints"), *desc.hitPoints));
  AddText(r, "minimum_hit", desc.minimumHit);
  if (desc.fadeOut) r.fields.push_back(IntField(Crc("fadeout"), *desc.fadeOut));
  return r;
}

// Within a kind the set's own order holds. Nothing is sorted or merged, so two records of the same
// name come out with the same resource id.
std::vector<StreamResource> SmartObjectResources(const SmartObjectSetDesc& set) {
  std::vector<StreamResource> out;
  for (const SobThresholdDesc& d : set.thresholds) out.push_back(SobThresholdResource(d));
  for (const SobLODDesc& d : set.lods) out.push_back(SobLODResource(d));
  for (const SobTransitionDesc& d : set.transitions) out.push_back(SobTransitionResource(d));
  for (const SobStateDesc& d : set.states) out.push_back(SobStateResource(d));
  for (const SobDefinitionDesc& d : set.definitions) out.push_back(SobDefinitionResource(d));
  return out;
}

}  // namespace tools
