#pragma once
// A stored animation: its duration, its key frame times, the joints it animates and one rotation
// and one translation channel per animated joint, used in place inside an animation bank.

#include <cstdint>

#include "system/serialize.h"

namespace Dornal::Character {

struct JointList;
struct KeyList;

// Stored: class id, a word nothing reads, duration (float seconds), offsets of the key list and
// the joint list, the channel pair count m (the joint list's count), m pairs of offsets (rotation
// channel, translation channel) in joint-list order.
class AnimationData : public Serializable {
 public:
  // The interface of every channel (character/evaluator.h).
  struct Evaluator;

  struct ChannelPair {
    Ptr32<Serializable> rotation;
    Ptr32<Serializable> translation;
  };

  static const char* ClassName() { return "Dornal::Character::AnimationData"; }
  // Restores the key list, the joint list and the pairs, rotation before translation. Refuses a
  // pair count that is not the joint list's, a missing object, an object of the wrong class or
  // family, and a channel whose keys are not the key list's.
  void Serialize(Serialize::In& in);
  uint32_t SizeOf() const { return Sizing(m_pairCount); }
  static uint32_t Sizing(uint32_t pairs) { return 8 * pairs + 24; }

  float GetDuration() const { return m_duration; }
  const KeyList* GetKeyList() const { return reinterpret_cast<const KeyList*>(m_keyList.get()); }
  const JointList* GetJointList() const { return reinterpret_cast<const JointList*>(m_jointList.get()); }
  uint32_t GetPairCount() const { return m_pairCount; }
  const Evaluator* GetRotation(uint32_t pair) const;
  const Evaluator* GetTranslation(uint32_t pair) const;

 private:
  ChannelPair& Pair(uint32_t pair) const {
    return reinterpret_cast<ChannelPair*>(const_cast<unsigned char*>(reinterpret_cast<const unsigned char*>(this)) +
                                          sizeof(AnimationData))[pair];
  }

  be<uint32_t> m_unused;
  be<float> m_duration;
  Ptr32<Serializable> m_keyList;
  Ptr32<Serializable> m_jointList;
  be<uint32_t> m_pairCount;
};
static_assert(sizeof(AnimationData) == 24);

}  // namespace Dornal::Character
