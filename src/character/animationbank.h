#pragma once
// A bank of stored animations, used in place: entries sorted by the animation name's CRC, each
// naming its AnimationData, which follows in the same block with everything it refers to. One
// bank per level (restored by the level load's animation fix-up); state files may carry their own.
//
// Block layout (offsets from the block start, 0 = none):
//   0  reference count (any value; 0 once loaded)     4  class slot (any value; not used)
//   8  entry count n (16 bits)                        10 padding
//   12 n entries: name CRC (unsigned 32 bits), offset of the AnimationData; CRCs ascending

#include <cstdint>

#include "character/animationdata_local.h"
#include "system/serialize.h"

namespace Dornal::Character {

class AnimationBank {
 public:
  // Restores the block in place. Null (debug print) for a block that does not hold a whole bank:
  // an offset outside it, a missing or foreign object, a key list without keys or whose frames do
  // not increase, pairs that are not one per joint, a channel of the wrong family or whose keys
  // are not its animation's. A refused block must be dropped: parts of it may be restored.
  static AnimationBank* Load(void* block, uint32_t size);

  // The animation of that name CRC (bisection in unsigned order), or null.
  const AnimationData* Find(unsigned crc) const;
  unsigned GetCount() const { return m_count; }
  // Null for an index outside the bank.
  const AnimationData* GetData(unsigned index) const;
  unsigned GetCRC(unsigned index) const { return Entries()[index].crc; }
  static uint32_t Sizing(unsigned count) { return 8 * count + 12; }

  // The level's bank, from the animation fix-up until the level ends.
  static AnimationBank* g_pBank;

  friend Serialize::In& operator<<(Serialize::In& in, AnimationBank& bank);

 private:
  struct Entry {
    be<uint32_t> crc;
    Ptr32<Serializable> data;
  };
  Entry* Entries() { return reinterpret_cast<Entry*>(reinterpret_cast<unsigned char*>(this) + sizeof(AnimationBank)); }
  const Entry* Entries() const {
    return reinterpret_cast<const Entry*>(reinterpret_cast<const unsigned char*>(this) + sizeof(AnimationBank));
  }

  be<int32_t> m_refCount;
  [[maybe_unused]] unsigned char m_classSlot[4];
  be<uint16_t> m_count;
  [[maybe_unused]] be<uint16_t> m_padding;
};
static_assert(sizeof(AnimationBank) == 12);

}  // namespace Dornal::Character
