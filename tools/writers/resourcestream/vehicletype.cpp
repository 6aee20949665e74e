/*
 * Flattens a vehicle description into a list of fields whose ids are hashed from their names at
 * run time. The small helpers append straight to the resource being built, so the order of the
 * calls is the order of the fields in the stream.
 */
#include "writers/resourcestream/vehicletype.h"

#include "corelib/crc32.h"

namespace tools {

namespace {

uint32_t FieldId(const char* field) { return Qel::CRC32::CalcString(field); }

void Name(StreamResource& r, const char* field, const std::string& name) {
  if (!name.empty()) r.fields.push_back(CRCField(FieldId(field), Qel::CRC32::CalcString(name.c_str())));
}

// The axis letter is joined on before hashing: "collisionBoxSize" yields three separate ids, those
// of "collisionBoxSizeX", "collisionBoxSizeY" and "collisionBoxSizeZ".
void Vector(StreamResource& r, const std::string& field, const std::array<float, 3>& v) {
  const char* axes[] = {"X", "Y", "Z"};
  for (int i = 0; i < 3; ++i) r.fields.push_back(FloatField(FieldId((field + axes[i]).c_str()), v[i]));
}

}  // namespace

StreamResource VehicleTypeResource(const VehicleTypeDesc& desc) {
  StreamResource r{Qel::CRC32::CalcString(desc.name.c_str()), FieldId("VehicleType"), {}};
  Name(r, "behaviourId", desc.behaviour);
  Name(r, "sob", desc.sob);
  Name(r, "strip", desc.strip);
  Vector(r, "centerOfMassOffset", desc.centerOfMassOffset);
  Vector(r, "collisionBoxSize", desc.collisionBoxSize);
  Vector(r, "collisionBoxOffset", desc.collisionBoxOffset);
  r.fields.push_back(FloatField(FieldId("particleStartSpeed"), desc.particleStartSpeed));
  Name(r, "npcWeapon", desc.npcWeapon);
  Name(r, "npcMachineGun", desc.npcMachineGun);
  Name(r, "explosion", desc.explosion);
  Name(r, "damageSmoke", desc.damageSmoke);
  Name(r, "muzzleFlash", desc.muzzleFlash);
  Name(r, "engineExhaust", desc.engineExhaust);
  Name(r, "dustTrail", desc.dustTrail);
  // Unlike the names above, this one is stored as text rather than as a hash.
  if (!desc.soundAliasHeader.empty()) r.fields.push_back(TextField(FieldId("soundAliasHeader"), desc.soundAliasHeader));
  r.fields.push_back(FloatField(FieldId("enginePitchMultiplier"), desc.enginePitchMultiplier));
  return r;
}

}  // namespace tools
