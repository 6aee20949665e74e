#pragma once
// The joint name CRCs an animation's channels are stored for, sorted in ascending unsigned order:
// an animation maps its channels onto any skeleton through it.
// Stored: class id, count n (16 bits), padding, n CRCs.

#include <cstdint>

#include "system/serialize.h"

namespace Dornal::Character {

struct JointList : Serializable {
  be<uint16_t> m_count;
  be<uint16_t> m_padding;

  static const char* ClassName() { return "Dornal::Character::JointList"; }
  void Serialize(Serialize::In&) {}
  uint32_t SizeOf() const { return 4 * uint32_t(m_count) + 8; }
  JointList* Substitution();
  // Same count and the same CRCs in the same order.
  bool operator==(const JointList& other) const;

  unsigned GetCount() const { return m_count; }
  uint32_t GetCRC(unsigned i) const;
  // Bisection in unsigned order; on success the position goes to index, else index is left.
  bool Find(unsigned crc, unsigned& index) const;
};

}  // namespace Dornal::Character
