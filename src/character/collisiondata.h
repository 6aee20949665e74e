// Holds only what the character hit boxes read so far.
#pragma once
// A character's hit-box data, loaded from the disc and used in place: a box count at byte 2,
// then one 76-byte record per box from byte 4. Each record names its joint by an offset from the
// start of the data, which taking the data in turns into a pointer.

#include <cstdint>

#include "corelib/memimage.h"

namespace Dornal::Character {

struct CollisionBox {
  be<float> m_size[3];  // full size x, y, z
  be<float> m_right[3];
  be<float> m_front[3];
  be<float> m_up[3];
  be<float> m_position[3];  // centre in the joint's frame
  be<uint32_t> m_unused[2];
  // Stored: offset of the joint's name from the start of the data. Taken in: the name, or null
  // when the offset or the name does not lie inside the data.
  Ptr32<char> m_jointName;
  be<uint32_t> m_unused2;
};
static_assert(sizeof(CollisionBox) == 76);

class CollisionData {
 public:
  static constexpr int kHeaderSize = 4;
  static constexpr int kBoxCountOffset = 2;

  // Takes data of `size` bytes in, once: the box count is cut to the records that lie inside the
  // data and every joint name is resolved. Null for null data or data shorter than its header.
  static CollisionData* Load(void* data, int size);

  int GetBoxCount() const { return m_header[kBoxCountOffset]; }
  // i must be below the box count.
  const CollisionBox& GetBox(int i) const {
    return reinterpret_cast<const CollisionBox*>(reinterpret_cast<const uint8_t*>(this) + kHeaderSize)[i];
  }

 private:
  uint8_t m_header[kHeaderSize];
};

}  // namespace Dornal::Character
