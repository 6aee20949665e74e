#include "writers/skeleton.h"

#include "corelib/crc32.h"
#include "writers/bytewriter.h"

namespace tools {

namespace {

constexpr size_t kJointRecordSize = 88;
constexpr size_t kNameSlot = 64;

}  // namespace

std::vector<uint8_t> WriteSkeleton(const std::vector<SkeletonJointDesc>& joints) {
  ByteWriter out;
  out.BE(uint32_t(0)).BE(uint32_t(0)).BE(uint16_t(joints.size())).BE(uint16_t(0));
  const size_t firstRecord = joints.empty() ? 12 : 16 + kJointRecordSize * (joints.size() - 1);
  for (size_t i = 0; i < joints.size(); ++i) out.BE(uint32_t(0));
  out.Fill(firstRecord - out.Size());
  for (size_t i = 0; i < joints.size(); ++i) {
    const SkeletonJointDesc& joint = joints[i];
    const size_t recordAt = out.Size();
    out.PatchBE(12 + 4 * i, uint32_t(recordAt));
    for (const auto& row : joint.skin.m)
      for (float f : row) out.BE(f);
    out.BE(uint32_t(0)).BE(uint32_t(joint.name.size()));
    out.BE(Qel::CRC32::CalcString(joint.name.c_str())).BE(joint.parent);
    out.BE(uint32_t(0)).BE(uint32_t(0));
    out.PatchBE(recordAt + kNameSlot, uint32_t(out.Size()));
    out.Text(joint.name, true);
    out.Align(4);
  }
  return out.Take();
}

}  // namespace tools
