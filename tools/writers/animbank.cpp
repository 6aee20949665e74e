/*
 * Serialises animations into one relocatable block by reserving offset slots first and patching
 * them once the target has been written. The bank record goes out with a slot for each animation,
 * and each animation does the same for its key list, joint list and channel pairs. Lists are
 * remembered by content, so a later animation with equal ones gets the earlier offset. While an
 * animation's channels are encoded, its key list is the game's current one, a global setting that
 * is cleared afterwards.
 */
#include "writers/animbank.h"

#include <algorithm>
#include <map>

#include "character/keylist.h"
#include "system/serialize.h"
#include "writers/inplaceblock.h"

namespace tools {

namespace {

class BankWriter {
 public:
  explicit BankWriter(ChannelForm form) : m_channels(m_out, form) {}

  std::vector<uint8_t> Write(std::vector<AnimationDesc> animations) {
    // The sort is stable, so animations with equal CRCs keep the order they were given in.
    std::stable_sort(animations.begin(), animations.end(),
                     [](const AnimationDesc& a, const AnimationDesc& b) { return a.crc < b.crc; });
    m_out.Word(0);  // reference count
    m_out.Word(0);  // class slot
    m_out.Half(uint16_t(animations.size()));
    m_out.Half(0);
    std::vector<size_t> slots;
    for (const AnimationDesc& animation : animations) {
      m_out.Word(animation.crc);
      slots.push_back(m_out.Offset());
    }
    for (size_t i = 0; i < animations.size(); ++i) m_out.PatchOffset(slots[i], Animation(animations[i]));
    return m_out.Take();
  }

 private:
  size_t Animation(AnimationDesc animation) {
    // Sorting the joints before anything is written keeps the joint list and the channel pairs in
    // the same order, and lets animations that name the same joints in another order share one
    // list.
    std::stable_sort(animation.joints.begin(), animation.joints.end(),
                     [](const AnimJointDesc& a, const AnimJointDesc& b) { return a.crc < b.crc; });
    const size_t at = m_out.Object(HashClassName("Dornal::Character::AnimationData"));
    m_out.Word(0);  // not read
    m_out.Float(animation.duration);
    const size_t keySlot = m_out.Offset();
    const size_t jointSlot = m_out.Offset();
    m_out.Word(uint32_t(animation.joints.size()));
    std::vector<size_t> pairSlots;
    // Joint i owns slots 2i (rotation) and 2i + 1 (translation), so joint 3 uses slots 6 and 7.
    for (size_t i = 0; i < 2 * animation.joints.size(); ++i) pairSlots.push_back(m_out.Offset());
    m_out.PatchOffset(keySlot, KeyList(animation.frames));
    m_out.PatchOffset(jointSlot, JointList(animation.joints));

    // Linear channels are fitted against this animation's key times.
    const RestoredObjects keys(RootedKeyList(animation.frames));
    // The current list points into the local `keys`, so it must be set before the channels are
    // written and cleared before this method returns.
    Dornal::Character::KeyList::SetCurrent(static_cast<const Dornal::Character::KeyList*>(keys.Root()));
    for (size_t i = 0; i < animation.joints.size(); ++i) {
      const AnimJointDesc& joint = animation.joints[i];
      m_out.PatchOffset(pairSlots[2 * i], Rotation(joint));
      m_out.PatchOffset(pairSlots[2 * i + 1], Translation(joint));
    }
    Dornal::Character::KeyList::SetCurrent(nullptr);
    return at;
  }

  static size_t WriteKeyList(InPlaceBlockWriter& out, const std::vector<uint16_t>& frames) {
    const size_t at = out.Object(HashClassName("Dornal::Character::KeyList"));
    out.Half(uint16_t(frames.size()));
    for (uint16_t frame : frames) out.Half(frame);
    return at;
  }

  // The key list restored in memory, for the encoders to fit against.
  static std::vector<uint8_t> RootedKeyList(const std::vector<uint16_t>& frames) {
    InPlaceBlockWriter out;
    // This word fills the first four bytes, so the key list starts right behind it, at offset 4.
    out.Word(4);
    WriteKeyList(out, frames);
    return out.Take();
  }

  size_t KeyList(const std::vector<uint16_t>& frames) {
    if (const auto found = m_keyLists.find(frames); found != m_keyLists.end()) return found->second;
    const size_t at = WriteKeyList(m_out, frames);
    m_keyLists.emplace(frames, at);
    return at;
  }

  // The lookup key is the CRCs alone; durations and channels play no part in the sharing.
  size_t JointList(const std::vector<AnimJointDesc>& joints) {
    std::vector<uint32_t> crcs;
    for (const AnimJointDesc& joint : joints) crcs.push_back(joint.crc);
    if (const auto found = m_jointLists.find(crcs); found != m_jointLists.end()) return found->second;
    const size_t at = m_out.Object(HashClassName("Dornal::Character::JointList"));
    m_out.Half(uint16_t(crcs.size()));
    m_out.Half(0);
    for (uint32_t crc : crcs) m_out.Word(crc);
    m_jointLists.emplace(std::move(crcs), at);
    return at;
  }

  size_t Rotation(const AnimJointDesc& joint) {
    if (joint.rotationChannel) return m_channels.Write(*joint.rotationChannel);
    return m_channels.F4(joint.rotation);
  }

  size_t Translation(const AnimJointDesc& joint) {
    if (joint.translationChannel) return m_channels.Write(*joint.translationChannel);
    // With only one or two axes set, this is passed over and the keys are used.
    if (joint.translationAxes[0] && joint.translationAxes[1] && joint.translationAxes[2])
      return m_channels.Vector(joint.translationAxes);
    std::vector<float> axes[3];
    for (const CVector3& t : joint.translation) {
      axes[0].push_back(t.x);
      axes[1].push_back(t.y);
      axes[2].push_back(t.z);
    }
    return m_channels.F3(axes[0], axes[1], axes[2]);
  }

  // Must stay declared before m_channels, whose constructor is given this writer.
  InPlaceBlockWriter m_out;
  ChannelWriter m_channels;
  std::map<std::vector<uint16_t>, size_t> m_keyLists;
  std::map<std::vector<uint32_t>, size_t> m_jointLists;
};

}  // namespace

std::vector<uint8_t> WriteAnimationBank(const std::vector<AnimationDesc>& animations, ChannelForm form) {
  return BankWriter(form).Write(animations);
}

}  // namespace tools
