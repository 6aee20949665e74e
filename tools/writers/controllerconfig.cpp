/*
 * Turns plain descriptions into generic stream resources: a builder starts from the caller's id
 * and the CRC of a type name, then appends fields in a fixed order. The two builders share no
 * state. Field ids come either from hashing a name or from the constants below. An absent optional
 * adds no field, so a given zero stays distinct from a missing value.
 */
#include "writers/controllerconfig.h"

#include <array>

#include "corelib/crc32.h"

namespace tools {

namespace {

constexpr uint32_t kKeyBindingField = 0x9CEB0EB9;
constexpr uint32_t kPitchFields[3] = {0x2ADB18B0, 0x01F64B73, 0x18ED7A32};
constexpr uint32_t kYawFields[3] = {0xDD4B34BB, 0xF6666778, 0xEF7D5639};
constexpr uint32_t kYawSpeedField = 0x7983D514;
constexpr uint32_t kPitchSpeedField = 0xEF438189;
constexpr uint32_t kTurnBoostField = 0x6D55C168;
constexpr uint32_t kTurnRampTimeField = 0x8A09C3FA;

}  // namespace

StreamResource ControllerConfigResource(const ControllerConfigDesc& desc) {
  StreamResource r{desc.id, Qel::CRC32::CalcString("ControllerConfigType"), {}};
  if (desc.index) r.fields.push_back(IntField(Qel::CRC32::CalcString("Index"), *desc.index));
  for (const auto& [action, key] : desc.bindings) {
    // Each binding becomes its own two-word field under the same field id, action first; order and
    // duplicates in desc.bindings are kept.
    const std::array<uint32_t, 2> words = {action, key};
    r.fields.push_back(WordsField(kKeyBindingField, kStreamCRCArray, words));
  }
  return r;
}

StreamResource ControllerTuningResource(const ControllerTuningDesc& desc) {
  StreamResource r{desc.id, Qel::CRC32::CalcString("ControllerTuningType"), {}};
  // Pitch and yaw alternate point by point, and all six values are written even when zero.
  for (int i = 0; i < 3; ++i) {
    r.fields.push_back(FloatField(kPitchFields[i], desc.pitch[i]));
    r.fields.push_back(FloatField(kYawFields[i], desc.yaw[i]));
  }
  const std::pair<uint32_t, std::optional<float>> values[] = {{kYawSpeedField, desc.yawSpeed},
                                                              {kPitchSpeedField, desc.pitchSpeed},
                                                              {kTurnBoostField, desc.turnBoost},
                                                              {kTurnRampTimeField, desc.turnRampTime}};
  for (const auto& [field, value] : values) {
    if (value) r.fields.push_back(FloatField(field, *value));
  }
  return r;
}

}  // namespace tools
