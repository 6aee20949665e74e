/*
 * Writes all box records with empty name offsets, then appends the joint names and patches each
 * record.
 */
#include "writers/charcollision.h"

#include "writers/bytewriter.h"

namespace tools {

namespace {

constexpr size_t kCollisionHeaderSize = 4;
constexpr size_t kBoxSize = 76;
// Fifteen floats (60 bytes) and two zero words come before the name offset.
constexpr size_t kNameSlot = 68;

void WriteFloats(ByteWriter& out, const std::array<float, 3>& v) {
  for (float f : v) out.BE(f);
}

}  // namespace

std::vector<uint8_t> WriteCharCollision(const std::vector<CharCollisionBoxDesc>& boxes) {
  ByteWriter out;
  // The count is one byte, so at most 255 boxes.
  out.U8(0).U8(0).U8(uint8_t(boxes.size())).U8(0);
  for (const CharCollisionBoxDesc& box : boxes) {
    WriteFloats(out, box.size);
    WriteFloats(out, box.right);
    WriteFloats(out, box.front);
    WriteFloats(out, box.up);
    WriteFloats(out, box.position);
    out.BE(uint32_t(0)).BE(uint32_t(0));
    out.BE(uint32_t(0));  // name offset, patched below
    out.BE(uint32_t(0));
  }
  for (size_t i = 0; i < boxes.size(); ++i) {
    // Size() is taken before the name is appended; box 1 is patched at 4 + 76 + 68 = 148.
    out.PatchBE(kCollisionHeaderSize + i * kBoxSize + kNameSlot, uint32_t(out.Size()));
    out.Text(boxes[i].joint, true);
  }
  out.Align(4);
  return out.Take();
}

}  // namespace tools
