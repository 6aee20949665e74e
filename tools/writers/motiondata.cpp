/*
 * Flattens a motion description into one blob. WriteMotionData lists the records in file order,
 * writes the header and picks the 32-bit or 16-bit record writer by format. The 16-bit one packs
 * positions with the description's exponent base and rotations with a fixed one.
 */
#include "writers/motiondata.h"

#include <bit>

#include "writers/bytewriter.h"

namespace tools {

// Packs a sign bit, four exponent bits and the top eleven mantissa bits; the lower ones are
// dropped. With base 123, 1.5 has exponent 127 - 123 = 4 and mantissa 0x400, giving 0x2400.
int16_t FloatToShortRanged(float value, uint8_t exponentBase) {
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  const uint32_t sign = (bits >> 16) & 0x8000u;
  const int exponent = int((bits >> 23) & 0xFF) - int(exponentBase);
  uint32_t magnitude;
  if (exponent < 0)
    magnitude = 0;
  else if (exponent > 15)
    magnitude = 0x7FFF;
  else
    magnitude = uint32_t(exponent) << 11 | ((bits >> 12) & 0x7FF);
  return int16_t(uint16_t(sign | magnitude));
}

namespace {

void WriteRecord32(ByteWriter& w, const MotionRecordDesc& r) {
  for (float v : r.position) w.LE(v);
  w.LE(0.0f);
  for (float v : r.rotation) w.LE(v);
}

void WriteRecord16(ByteWriter& w, const MotionRecordDesc& r, uint8_t exponentBase) {
  if (r.packed) {
    for (int16_t v : *r.packed) w.LE(v);
    return;
  }
  for (float v : r.position) w.LE(FloatToShortRanged(v, exponentBase));
  for (float v : r.rotation) w.LE(FloatToShort(v));
}

}  // namespace

std::vector<uint8_t> WriteMotionData(const MotionDataDesc& desc) {
  std::vector<const MotionRecordDesc*> records = {&desc.pivot, &desc.leadIn};
  for (const MotionRecordDesc& f : desc.frames) records.push_back(&f);
  records.push_back(&desc.trailing);

  ByteWriter w;
  w.Text("mvd", true);
  w.LE(desc.ticksPerFrame);
  // An explicit count changes this header field alone, not the records written below.
  w.LE(desc.recordCount.value_or(int32_t(records.size())));
  w.U8(desc.flags).U8(desc.format).U8(desc.exponentBase).U8(0);
  for (const MotionRecordDesc* r : records) {
    if (desc.format == 2)
      WriteRecord16(w, *r, desc.exponentBase);
    else
      WriteRecord32(w, *r);
  }
  return w.Take();
}

}  // namespace tools
