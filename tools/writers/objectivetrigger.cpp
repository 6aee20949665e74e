/*
 * Translates an objective point's description into a property record. Names become CRC values or
 * 0, the flag word is spread over separate boolean properties, and the remaining settings are
 * written under fixed keys. The volume fields must go in before the others.
 */
#include "writers/objectivetrigger.h"

#include <cmath>

namespace tools {

namespace {

// The volume's fields, in the order the volume tests read them.
constexpr uint32_t kVolumeKeys[] = {0x055e59c6, 0x3cd06b6c, 0x5a5fc396, 0xc5af0932, 0xd184e98f, 0xa683d919, 0x3f8a88a3};

struct FlagKey {
  uint32_t flag, key;
};
constexpr FlagKey kFlagKeys[] = {{0x2, 0x7A2B3667},  {0x4, 0xC8D36391},   {0x8, 0x3696C647},
                                 {0x10, 0x82FD1B5E}, {0x20, 0x550171D1},  {0x40, 0x7414FA07},
                                 {0x80, 0xE82C5081}, {0x100, 0xC9EADC21}, {0x200, 0x83D1F6AF}};

// A name's CRC-32, or 0 for none.
PropFieldRecord& NameOrNone(PropFieldRecord& record, PropFieldKey key, const std::string& name) {
  return name.empty() ? record.Int(key, 0) : record.Crc(key, name);
}

}  // namespace

const char* const kObjectiveTriggerClass = "ObjectivePoint_kedekkchj";

PropFieldRecord ObjectiveTriggerRecord(const ObjectiveTriggerDesc& d) {
  PropFieldRecord record(d.name, kObjectiveTriggerClass);
  record.At(d.x, d.y, d.z);
  if (d.facing != 0.0f) {
    // The rows are the trigger's axes turned about z. At 90 degrees c is about 0 and s is 1, so
    // the first axis points along +y and the second along -x. A facing of 0 writes no axes.
    const float a = d.facing * 3.14159265f / 180.0f, c = std::cos(a), s = std::sin(a);
    record.Axes({c, s, 0.0f, -s, c, 0.0f, 0.0f, 0.0f, 1.0f});
  }
  record.Int(kVolumeKeys[0], d.volume);
  // The order must match kVolumeKeys from index 1 on, as the loop pairs them by position.
  const float volume[] = {d.radius, d.top, d.bottom, d.sizeX, d.sizeY, d.sizeZ};
  for (int i = 0; i < 6; ++i) record.Float(kVolumeKeys[i + 1], volume[i]);
  NameOrNone(record, 0x98E4383E, d.point);
  NameOrNone(record, 0x79A07C5C, d.next);
  NameOrNone(record, 0xE2531FD0, d.squad);
  // Clear flags are written too, as false: flags of 0x6 give two true and seven false properties.
  for (const FlagKey& f : kFlagKeys) record.Bool(f.key, (d.flags & f.flag) != 0);
  record.Int(0x98C9A30F, int32_t(d.aiLODSetting))
      .Float(0x8035BE72, d.squadRadius)
      .Float(0xF3DFD339, d.microObjectiveThreshold)
      .Float(0xE4667799, d.maintainDistance)
      .Float(0x4D44739F, d.engagementDistance)
      .Float(0xB8269F67, d.breakingDistance);
  NameOrNone(record, "Tactics", d.tactics);
  record.Int(0x0FD5D8D6, d.waitTime)
      .Int(0xC2B1A31C, d.formation)
      .List(0xBAA082BC, d.targetGroups)
      .List(0x4F637913, d.excludedGroups)
      .List(0x15326D2B, d.reachedGroups);
  return record;
}

}  // namespace tools
