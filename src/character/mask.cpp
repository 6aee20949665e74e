/*
 * Keeps one bit per joint plus a range [m_first, m_last) that bounds the walk over them. Bits can
 * be set outside the range, so the operators that can shrink a selection end in UpdateIterator,
 * which fits the range to the bits again.
 */
#include "character/mask.h"

#include <algorithm>

#include "character/skeletondata.h"

namespace Dornal::Anim::Pose {

int Mask::JointCount() const { return m_pData ? int(m_pData->GetJointCount()) : 0; }

void Mask::Bind(const Dornal::Character::SkeletonData* data) {
  m_pData = data;
  SetAll(false);
}

void Mask::SetAll(bool on) {
  m_first = 0;
  // The bits of whole words are set, also past the skeleton's last joint; the range is what keeps
  // those out of a walk.
  m_last = on ? JointCount() : 0;
  for (uint32_t& word : m_bits) word = on ? ~0u : 0u;
}

bool Mask::Add(const char* name) { return m_pData && Add(m_pData->FindJoint(name)); }

bool Mask::Add(int joint) {
  if (joint < 0 || joint >= kMaxJoints) return false;
  const bool wasEmpty = Empty();
  m_bits[joint / 32] |= 1u << (joint % 32);
  if (wasEmpty) {
    m_first = joint;
    m_last = joint + 1;
  } else if (joint >= m_last) {
    m_last = joint + 1;
  } else if (joint < m_first) {
    m_first = joint;
  }
  return true;
}

void Mask::SetAsInverseOf(const Mask& m) {
  for (int i = 0; i < kWords; ++i) m_bits[i] = ~m.m_bits[i];
  // The range comes from this mask's own skeleton, so Bind must come first.
  UpdateIterator(0, JointCount() - 1);
}

Mask& Mask::operator&=(const Mask& m) {
  for (int i = 0; i < kWords; ++i) m_bits[i] &= m.m_bits[i];
  m_last = std::min(m_last, m.m_last);
  m_first = std::max(m_first, m.m_first);
  UpdateIterator(m_first, m_last - 1);
  return *this;
}

Mask& Mask::operator|=(const Mask& m) {
  for (int i = 0; i < kWords; ++i) m_bits[i] |= m.m_bits[i];
  // An empty mask has the range 0 to 0, so joining it with 5 to 9 gives 0 to 9; the iterator skips
  // the unset joints.
  m_last = std::max(m_last, m.m_last);
  m_first = std::min(m_first, m.m_first);
  return *this;
}

Mask& Mask::operator^=(const Mask& m) {
  for (int i = 0; i < kWords; ++i) m_bits[i] ^= m.m_bits[i];
  m_last = std::max(m_last, m.m_last);
  m_first = std::min(m_first, m.m_first);
  UpdateIterator(m_first, m_last - 1);
  return *this;
}

Mask Mask::MissingMask(const Mask* m) const {
  Mask missing = *this;
  if (!m) {
    missing.SetAll(false);
    return missing;
  }
  // With {1, 2} here and {2, 3} in m, the first step gives {1, 3} and the second {3}.
  missing ^= *m;
  missing &= *m;
  return missing;
}

void Mask::UpdateIterator(int low, int high) {
  low = std::max(low, 0);
  high = std::min(high, kMaxJoints - 1);
  int highest = high;
  while (highest >= low && !Has(highest)) --highest;
  if (highest < low) {
    m_first = m_last = 0;
    return;
  }
  // This loop needs no bound, since highest is already known to be selected.
  int lowest = low;
  while (!Has(lowest)) ++lowest;
  m_first = lowest;
  m_last = highest + 1;
}

}  // namespace Dornal::Anim::Pose
