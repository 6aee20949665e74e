#pragma once
// A character's hit-box data, loaded from the disc and used in place: a box count at byte 2,
// then one 76-byte record per box from byte 4, then the joint names. Each record names its joint
// by an offset from the start of the data, which restoring the data turns into a pointer.

#include <cstdint>

#include "corelib/memimage.h"

namespace Dornal::Character {

struct CollisionBox {
  be<float> m_size[3];  // full edge lengths along the box's x, y, z
  be<float> m_right[3];
  be<float> m_front[3];
  be<float> m_up[3];
  be<float> m_position[3];  // centre in the joint's frame
  be<uint32_t> m_unused[2];
  // Stored: offset of the joint's name from the start of the data. Restored: the name, or null
  // (no joint) when the offset or the name does not lie inside the data.
  Ptr32<char> m_jointName;
  be<uint32_t> m_nameLength;
};
static_assert(sizeof(CollisionBox) == 76);

class CollisionData {
 public:
  static constexpr int kHeaderSize = 4;
  static constexpr int kBoxCountOffset = 2;

  // Restores data of `size` bytes once and gives it as collision data: the box count is cut to
  // the records inside the data and every joint name is resolved. A block seen before at that
  // address is restored again only when its bytes are no longer those it was left with (a
  // reused buffer). Null for null data or data shorter than its header.
  static CollisionData* Load(void* data, int size);
  // Level end: every block counts as unseen again.
  static void UnloadAll();
  static uint32_t size_of(unsigned char n) { return uint32_t(sizeof(CollisionBox)) * n + kHeaderSize; }

  int GetBoxCount() const { return m_header[kBoxCountOffset]; }
  // i must be below the box count.
  const CollisionBox& GetBox(int i) const {
    return reinterpret_cast<const CollisionBox*>(reinterpret_cast<const uint8_t*>(this) + kHeaderSize)[i];
  }

 private:
  static void Restore(uint8_t* bytes, int size);

  uint8_t m_header[kHeaderSize];
};

}  // namespace Dornal::Character
