/*
 * Turns hit-box data into usable records in place, cutting the box count and swapping name offsets
 * for pointers. Load keeps, per address, the size and CRC the block had after restoring; while
 * these match, it skips Restore, which would otherwise read finished pointers as offsets.
 */
#include "character/collisiondata.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "corelib/crc32.h"
#include "corelib/sysprint.h"

namespace Dornal::Character {

namespace {

// What a restored block was left as.
struct Restored {
  int size;
  uint32_t crc;
};

std::map<const void*, Restored>& AlreadyLoaded() {
  static std::map<const void*, Restored> s_loaded;
  return s_loaded;
}

uint32_t CrcOf(const uint8_t* bytes, int size) { return Qel::CRC32::CalcMem(bytes, uint32_t(size), 0); }

// The name at `offset`, when it starts and ends (NUL) inside the data.
char* NameInside(uint8_t* data, int size, uint32_t offset) {
  // Tested first so that size - offset below cannot wrap.
  if (offset >= uint32_t(size)) return nullptr;
  const void* end = std::memchr(data + offset, 0, size_t(size) - offset);
  return end ? reinterpret_cast<char*>(data + offset) : nullptr;
}

}  // namespace

void CollisionData::Restore(uint8_t* bytes, int size) {
  // With 160 bytes, 156 follow the header and hold two whole 76-byte records, so a stored count of
  // 5 becomes 2.
  const int fits = (size - kHeaderSize) / int(sizeof(CollisionBox));
  if (bytes[kBoxCountOffset] > fits) {
    SysPrintMsg("CollisionData: %d boxes, of which %d lie inside the data\n", int(bytes[kBoxCountOffset]), fits);
    bytes[kBoxCountOffset] = uint8_t(fits);
  }
  auto* boxes = reinterpret_cast<CollisionBox*>(bytes + kHeaderSize);
  for (int i = 0; i < bytes[kBoxCountOffset]; ++i) {
    // Offset 0 means no joint name and gives null without a message.
    const uint32_t offset = corelib::LoadBE<uint32_t>(boxes[i].m_jointName.bytes);
    char* name = offset ? NameInside(bytes, size, offset) : nullptr;
    if (offset && !name) SysPrintMsg("CollisionData: the joint name of box %d lies outside the data\n", i);
    boxes[i].m_jointName.Set(name);
  }
}

CollisionData* CollisionData::Load(void* data, int size) {
  if (!data || size < kHeaderSize) return nullptr;
  auto* bytes = static_cast<uint8_t*>(data);
  auto& loaded = AlreadyLoaded();
  const auto seen = loaded.find(data);
  if (seen == loaded.end() || seen->second.size != size || seen->second.crc != CrcOf(bytes, size)) {
    Restore(bytes, size);
    // The CRC is taken after Restore, because Restore changes the bytes.
    loaded[data] = {size, CrcOf(bytes, size)};
  }
  return static_cast<CollisionData*>(data);
}

void CollisionData::UnloadAll() { AlreadyLoaded().clear(); }

}  // namespace Dornal::Character
