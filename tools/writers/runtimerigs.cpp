/*
 * Converts rig descriptions into stream resources, each tagged with a type hashed from its name.
 * Shared helpers encode positions, rotations and neighbours, so aliases and rigs store them alike.
 * Fixed fields come first and optional ones are appended after them when present.
 */
#include "writers/runtimerigs.h"

#include "corelib/crc32.h"

namespace tools {

namespace {

uint32_t Crc(const char* text) { return Qel::CRC32::CalcString(text); }

// These ids are given as numbers; the other fields hash their names where they are used.
constexpr uint32_t kAnimationPackageField = 0x4e637914;
constexpr uint32_t kRadiusField = 0x3cd06b6c;
constexpr uint32_t kEntryCountField = 0xf24260be;
constexpr uint32_t kExitCountField = 0x011e0259;
constexpr uint32_t kCollideField = 0x79ee9b03;
constexpr uint32_t kRotationField = 0xd00afaa7;
constexpr uint32_t kCorePoseField = 0xa489fb91;
constexpr uint32_t kAnimationField = 0xe4b5ae33;
constexpr uint32_t kPlacementField = 0x2d3c0eb7;
constexpr uint32_t kCollectionField = 0xb31066e2;
constexpr uint32_t kCollectionIntField = 0xfbc4817d;

StreamField PositionField(const RigVec3& p) {
  const float values[3] = {p.x, p.y, p.z};
  return FloatsField(Crc("Position"), values);
}

// The four components go out in the level's own order, without conversion to a quaternion.
StreamField RotationField(const RigRotation& r) {
  const float values[4] = {r.a, r.b, r.c, r.d};
  return FloatsField(kRotationField, values);
}

// Both neighbours use the same field id, so the second word, the hash of "Left" or "Right", is
// what tells them apart.
StreamField NeighbourField(uint32_t name, const char* side) {
  const uint32_t words[2] = {name, Crc(side)};
  return WordsField(Crc("Neighbor"), kStreamCRCArray, words);
}

}  // namespace

uint32_t RigDefinitionType() { return Crc("RuntimeRigDefinitionType"); }
uint32_t RigEntryType() { return Crc("RuntimeRigEntryDefinitionType"); }
uint32_t RigExitType() { return Crc("RuntimeRigExitDefinitionType"); }
uint32_t RigTemplateType() { return Crc("RuntimeRigTemplateType"); }
uint32_t RigCollectionType() { return Crc("RuntimeRigCollectionType"); }
uint32_t RigInstanceType() { return Crc("RuntimeRigInstanceType"); }

StreamResource RigDefinitionResource(const RigDefinitionDesc& d) {
  StreamResource r{d.name, RigDefinitionType(), {}};
  r.fields = {CRCField(Crc("Type"), d.type),          CRCField(kAnimationPackageField, d.animationPackage),
              FloatField(kRadiusField, d.radius),     IntField(kEntryCountField, d.entryCount),
              IntField(kExitCountField, d.exitCount), IntField(kCollideField, d.collide ? 1 : 0)};
  // An empty protocol list leaves the field out instead of writing an empty array, and a skeleton
  // id of 0 does the same below.
  if (!d.protocols.empty()) r.fields.push_back(WordsField(Crc("Protocols"), kStreamCRCArray, d.protocols));
  if (d.skeleton) r.fields.push_back(CRCField(Crc("Skeleton"), d.skeleton));
  return r;
}

// The entry flag picks the resource type and also decides whether the hook field exists; for an
// exit, hookIntoAStar is ignored.
StreamResource RigAliasResource(uint32_t id, bool entry, const RigAliasDesc& d) {
  StreamResource r{id, entry ? RigEntryType() : RigExitType(), {}};
  r.fields = {RotationField(d.rotation), PositionField(d.position), CRCField(Crc("Definition"), d.definition),
              CRCField(kCorePoseField, d.corePose), CRCField(kAnimationField, d.animation)};
  if (entry) r.fields.push_back(IntField(Crc("HookIntoAStar"), d.hookIntoAStar ? 1 : 0));
  return r;
}

// The collection's value shares its field id with a definition's radius; the resource type
// separates the two uses.
StreamResource RigCollectionResource(const RigCollectionDesc& d) {
  return {d.name, RigCollectionType(), {FloatField(kRadiusField, d.value), IntField(kCollectionIntField, d.intValue)}};
}

// Templates and instances have the same fields, so isTemplate changes nothing but the type.
StreamResource RigResource(bool isTemplate, const RigDesc& d) {
  StreamResource r{d.name, isTemplate ? RigTemplateType() : RigInstanceType(), {}};
  r.fields = {RotationField(d.rotation), PositionField(d.position), CRCField(kCollectionField, d.collection),
              CRCField(Crc("Definition"), d.definition)};
  if (!d.placements.empty()) r.fields.push_back(WordsField(kPlacementField, kStreamCRCArray, d.placements));
  if (d.leftNeighbour) r.fields.push_back(NeighbourField(d.leftNeighbour, "Left"));
  if (d.rightNeighbour) r.fields.push_back(NeighbourField(d.rightNeighbour, "Right"));
  return r;
}

}  // namespace tools
