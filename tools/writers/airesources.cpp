/*
 * Turns plain description structs into stream resources for the AI: each builder pairs a resource
 * id with a type CRC and a list of typed fields. The archetype and gun field ids are constants,
 * while type ids and tactic names are hashed from strings at the call. An archetype refers to its
 * tactics list by resource id, so the two descriptions must agree on that number.
 */
#include "writers/airesources.h"

#include <utility>

#include "corelib/crc32.h"

namespace tools {

namespace {

constexpr uint32_t kArchetypeTypeField = 0xbc5eb9f4;
constexpr uint32_t kHealthField = 0xc514d0a5;
constexpr uint32_t kSupportsAgonyField = 0xa5c6d292;
constexpr uint32_t kCanGoProneField = 0x1c78fdfc;
constexpr uint32_t kIsNemesisField = 0xbc3435e0;
constexpr uint32_t kFlagField = 0x94bb8e51;
constexpr uint32_t kTargetingRangeField = 0x6f3410f9;
constexpr uint32_t kBurstSizeMinField = 0x3401cbb4;
constexpr uint32_t kBurstSizeMaxField = 0x080cf4ed;
constexpr uint32_t kWeaponWaitMinField = 0xbfa002cd;
constexpr uint32_t kWeaponWaitMaxField = 0x83ad3d94;
constexpr uint32_t kValue48Field = 0xcd4f3ed3;
// One field id for each difficulty, in the order of ArchetypeDesc::accuracy, as one index walks
// both arrays.
constexpr uint32_t kAccuracyFields[4] = {0x6aeb798e, 0x6a3361d5, 0x6dfc09be, 0xf06fc472};
constexpr uint32_t kValue68Field = 0xfde92222;
constexpr uint32_t kAimSettleTimeField = 0x6bfa4fd4;
constexpr uint32_t kSightResetTimeField = 0xb69e07bb;
constexpr uint32_t kTacticsListField = 0x6af953f6;

constexpr uint32_t kMMGRigDefinitionField = 0x2067f524;
constexpr uint32_t kMMGPlayerGunField = 0x573a90b6;
constexpr uint32_t kMMGNPCWeaponField = 0x25571db3;
constexpr uint32_t kMMGStaticObjectAField = 0x10b269db;
constexpr uint32_t kMMGStaticObjectBField = 0x2f0675ab;

}  // namespace

uint32_t ArchetypeType() { return Qel::CRC32::CalcString("ArchetypeType"); }
uint32_t TacticsListType() { return Qel::CRC32::CalcString("TacticsListType"); }
uint32_t MMGDefinitionType() { return Qel::CRC32::CalcString("MMGDefinitionType"); }

StreamResource ArchetypeResource(const ArchetypeDesc& d) {
  StreamResource r{d.id, ArchetypeType(), {}};
  // Booleans go out as integer fields holding 1 or 0.
  r.fields = {
      CRCField(kArchetypeTypeField, d.archetypeType),         IntField(kHealthField, d.health),
      IntField(kSupportsAgonyField, d.supportsAgony ? 1 : 0), IntField(kCanGoProneField, d.canGoProne ? 1 : 0),
      IntField(kIsNemesisField, d.isNemesis ? 1 : 0),         IntField(kFlagField, d.flag ? 1 : 0),
      FloatField(kTargetingRangeField, d.targetingRange),     IntField(kBurstSizeMinField, d.burstSizeMin),
      IntField(kBurstSizeMaxField, d.burstSizeMax),           FloatField(kWeaponWaitMinField, d.weaponWaitMin),
      FloatField(kWeaponWaitMaxField, d.weaponWaitMax),       FloatField(kValue48Field, d.value48),
  };
  for (int i = 0; i < 4; ++i) r.fields.push_back(FloatField(kAccuracyFields[i], d.accuracy[i]));
  r.fields.push_back(FloatField(kValue68Field, d.value68));
  r.fields.push_back(FloatField(kAimSettleTimeField, d.aimSettleTime));
  r.fields.push_back(FloatField(kSightResetTimeField, d.sightResetTime));
  // Holds only an id; the list itself is a separate resource, made by TacticsListResource.
  r.fields.push_back(CRCField(kTacticsListField, d.tacticsListId));
  return r;
}

StreamResource TacticsListResource(uint32_t id, const std::vector<std::string>& tactics) {
  std::vector<uint32_t> crcs;
  // The order given is kept, because a tactic's place in the list is its priority.
  for (const std::string& name : tactics) crcs.push_back(Qel::CRC32::CalcString(name.c_str()));
  return {id, TacticsListType(), {WordsField(Qel::CRC32::CalcString("Tactic"), kStreamCRCArray, crcs)}};
}

// The extra fields are taken by value so that they can be moved in behind the description's own.
StreamResource MMGDefinitionResource(const MMGDefinitionDesc& d, std::vector<StreamField> extra) {
  StreamResource r{d.name, MMGDefinitionType(), {}};
  // Ids are unsigned in the description; the cast to int32_t keeps their 32 bits, so 0xffffffff
  // goes out as -1.
  r.fields = {
      IntField(kMMGRigDefinitionField, int32_t(d.rigDefinition)),
      IntField(kMMGPlayerGunField, int32_t(d.playerGun)),
      IntField(kMMGNPCWeaponField, int32_t(d.npcWeapon)),
      IntField(kMMGStaticObjectAField, int32_t(d.staticObjectA)),
      IntField(kMMGStaticObjectBField, int32_t(d.staticObjectB)),
  };
  for (StreamField& field : extra) r.fields.push_back(std::move(field));
  return r;
}

}  // namespace tools
