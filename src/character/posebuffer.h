#pragma once
// The memory poses are written into: one 12-float SQT record per joint, joint 0 the character's
// root. Floats 0-3 scale x, y, z and a fourth scale word (1.0 in still poses); 4-7 the rotation
// quaternion x, y, z, w; 8-10 the translation; 11 unused.

namespace Dornal::Character {

class PoseBuffer {
 public:
  static constexpr int kMaxJoints = 80;
  static constexpr int kFloatsPerJoint = 12;
  static constexpr int kFloats = kMaxJoints * kFloatsPerJoint;

  PoseBuffer() : m_pData(m_storage) {}
  PoseBuffer(const PoseBuffer&) = delete;
  PoseBuffer& operator=(const PoseBuffer&) = delete;

  float* Data() { return m_pData; }

  // The shared output pose buffer: 16-byte aligned, the same address for the whole run.
  static float* Output();

 private:
  float* m_pData;
  alignas(16) float m_storage[kFloats];
};

}  // namespace Dornal::Character
