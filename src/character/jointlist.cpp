/*
 * Looks up joint name CRCs in place, right behind the list's fixed fields; Find relies on their
 * ascending order.
 */
#include "character/jointlist_local.h"

#include "character/sharing_local.h"

namespace Dornal::Character {

namespace {
RegisterSerializable<JointList> g_RS_JointList;
}

// The CRCs start at byte 8, after the class id, the count and the padding.
uint32_t JointList::GetCRC(unsigned i) const {
  return corelib::LoadBE<uint32_t>(reinterpret_cast<const unsigned char*>(this) + 8 + 4 * size_t(i));
}

bool JointList::Find(unsigned crc, unsigned& index) const {
  unsigned low = 0, high = GetCount();
  while (low < high) {
    // The candidates are [low, high), so an empty list skips the loop and returns false.
    const unsigned middle = low + (high - low) / 2;
    const uint32_t at = GetCRC(middle);
    if (at == crc) {
      index = middle;
      return true;
    }
    if (at < crc) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return false;
}

bool JointList::operator==(const JointList& other) const {
  if (GetCount() != other.GetCount()) return false;
  for (unsigned i = 0; i < GetCount(); ++i)
    if (GetCRC(i) != other.GetCRC(i)) return false;
  return true;
}

JointList* JointList::Substitution() { return Substitute(this); }

}  // namespace Dornal::Character
