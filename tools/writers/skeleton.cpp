/*
 * Writes a skeleton as a block whose offsets are reserved first and patched once their targets
 * exist. The header's slots lead to the joint records, and those to names and channels. One
 * channel writer serves all joints, which is what lets equal channels be shared between them.
 */
#include "writers/skeleton.h"

#include "corelib/crc32.h"
#include "writers/inplaceblock.h"

namespace tools {

namespace {

// The header is taken to occupy 88 n - 72 bytes, so the first record starts there.
size_t FirstRecordAt(size_t count) { return count == 0 ? 12 : 88 * count - 72; }

void WriteJoint(InPlaceBlockWriter& out, ChannelWriter& channels, const SkeletonJointDesc& joint) {
  for (const auto& row : joint.skin.m)
    for (float f : row) out.Float(f);
  const size_t name = out.Offset();
  out.Word(uint32_t(joint.name.size()));
  out.Word(Qel::CRC32::CalcString(joint.name.c_str()));
  out.Word(uint32_t(joint.parent));
  // Both slots must be reserved before the name is written, because the name and channels land
  // behind the record.
  const size_t rotation = out.Offset();
  const size_t translation = out.Offset();
  out.PatchOffset(name, out.Characters(joint.name));
  out.PatchOffset(rotation, channels.F4({joint.stillRotation}));
  const CVector3& t = joint.stillTranslation;
  out.PatchOffset(translation, channels.F3({t.x}, {t.y}, {t.z}));
}

}  // namespace

std::vector<uint8_t> WriteSkeleton(const std::vector<SkeletonJointDesc>& joints, ChannelForm form) {
  InPlaceBlockWriter out;
  ChannelWriter channels(out, form);
  out.Word(0);  // reference count
  out.Word(0);  // class slot
  out.Half(uint16_t(joints.size()));
  out.Half(0);
  std::vector<size_t> slots;
  for (size_t i = 0; i < joints.size(); ++i) slots.push_back(out.Offset());
  while (out.Size() < FirstRecordAt(joints.size())) out.Word(0);
  for (size_t i = 0; i < joints.size(); ++i) {
    // Patched before the joint is written, while the current size is still its record's start.
    out.PatchOffset(slots[i], out.Size());
    WriteJoint(out, channels, joints[i]);
  }
  return out.Take();
}

}  // namespace tools
