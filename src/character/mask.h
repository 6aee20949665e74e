#pragma once
// A set of joints of one skeleton, with the range of joints it selects kept for walking it.

#include <cstdint>

namespace Dornal::Character {
class SkeletonData;
}

namespace Dornal::Anim::Pose {

class Mask {
 public:
  // Skeletons have at most this many joints.
  static constexpr int kMaxJoints = 80;
  static constexpr int kWords = (kMaxJoints + 31) / 32;

  Mask() = default;

  // Binds the mask to a skeleton's joints and clears it.
  void Bind(const Dornal::Character::SkeletonData* data);
  const Dornal::Character::SkeletonData* GetData() const { return m_pData; }

  // All joints of the bound skeleton, or none.
  void SetAll(bool on);
  // The joint of that name in the bound skeleton; false when it has none.
  bool Add(const char* name);
  // False, and nothing changes, for an index below 0 or at or above kMaxJoints.
  bool Add(int joint);
  // Every joint of the bound skeleton this mask does not select.
  void SetAsInverseOf(const Mask& m);

  Mask& operator&=(const Mask& m);
  Mask& operator|=(const Mask& m);
  Mask& operator^=(const Mask& m);
  // The joints m selects and this mask does not; empty for a null m.
  Mask MissingMask(const Mask* m) const;
  // Sets the range to the selected joints within [low, high].
  void UpdateIterator(int low, int high);

  bool Empty() const { return m_first == m_last; }
  bool Has(int joint) const {
    return joint >= 0 && joint < kMaxJoints && (m_bits[joint / 32] >> (joint % 32) & 1u) != 0;
  }
  int First() const { return m_first; }
  int Last() const { return m_last; }

  // Walks the selected joints in increasing order: for (int joint : mask).
  class Iterator {
   public:
    Iterator(const Mask& mask, int joint) : m_mask(mask), m_joint(joint) { Skip(); }
    int operator*() const { return m_joint; }
    Iterator& operator++() {
      ++m_joint;
      Skip();
      return *this;
    }
    bool operator!=(const Iterator& other) const { return m_joint != other.m_joint; }

   private:
    void Skip() {
      while (m_joint < m_mask.m_last && !m_mask.Has(m_joint)) ++m_joint;
    }
    const Mask& m_mask;
    int m_joint;
  };
  Iterator begin() const { return Iterator(*this, m_first); }
  Iterator end() const { return Iterator(*this, m_last); }

 private:
  int JointCount() const;

  uint32_t m_bits[kWords] = {};
  int32_t m_first = 0;
  int32_t m_last = 0;
  const Dornal::Character::SkeletonData* m_pData = nullptr;
};

}  // namespace Dornal::Anim::Pose
