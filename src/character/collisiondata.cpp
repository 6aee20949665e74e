// Holds only what the character hit boxes read so far.
#include "character/collisiondata.h"

#include <algorithm>
#include <cstring>

namespace Dornal::Character {

namespace {

// The name at `offset`, when it starts and ends (NUL) inside the data.
char* NameInside(uint8_t* data, int size, uint32_t offset) {
  if (offset >= uint32_t(size)) return nullptr;
  const void* end = std::memchr(data + offset, 0, size_t(size) - offset);
  return end ? reinterpret_cast<char*>(data + offset) : nullptr;
}

}  // namespace

CollisionData* CollisionData::Load(void* data, int size) {
  if (!data || size < kHeaderSize) return nullptr;
  auto* bytes = static_cast<uint8_t*>(data);
  const int fits = (size - kHeaderSize) / int(sizeof(CollisionBox));
  bytes[kBoxCountOffset] = uint8_t(std::min<int>(bytes[kBoxCountOffset], fits));
  auto* collisionData = static_cast<CollisionData*>(data);
  auto* boxes = reinterpret_cast<CollisionBox*>(bytes + kHeaderSize);
  for (int i = 0; i < collisionData->GetBoxCount(); ++i) {
    uint32_t offset = corelib::LoadBE<uint32_t>(boxes[i].m_jointName.bytes);
    boxes[i].m_jointName.Set(NameInside(bytes, size, offset));
  }
  return collisionData;
}

}  // namespace Dornal::Character
