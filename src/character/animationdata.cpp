/*
 * Restores one animation's key list, joint list and channel pairs, and refuses the block at the
 * first part that does not fit the others. The order matters: the joint count must confirm the
 * pair count before the pairs are walked, and the key count is needed to check the channels. The
 * accessors cast without a test because these checks come first.
 */
#include "character/animationdata_local.h"

#include "character/evaluator.h"
#include "character/jointlist_local.h"
#include "character/keylist.h"

namespace Dornal::Character {

namespace {
// Restores an object that must be of class T: false (the block refused) for a missing object or
// one of another class.
template <class T>
bool RestoreAs(Serialize::In& in, Ptr32<Serializable>& member, const char* missing, const char* wrong) {
  in << member;
  // A stream that has already failed keeps its own message, and the member is not looked at.
  if (!in.Ok()) return false;
  if (!member) {
    in.Fail(missing);
    return false;
  }
  if (!member->As<T>()) {
    in.Fail(wrong);
    return false;
  }
  return true;
}

}  // namespace

const Evaluator* AnimationData::GetRotation(uint32_t pair) const {
  return static_cast<const Evaluator*>(Pair(pair).rotation.get());
}

const Evaluator* AnimationData::GetTranslation(uint32_t pair) const {
  return static_cast<const Evaluator*>(Pair(pair).translation.get());
}

void AnimationData::Serialize(Serialize::In& in) {
  if (!RestoreAs<KeyList>(in, m_keyList, "an animation without a key list", "an animation's key list is no key list"))
    return;
  if (!RestoreAs<JointList>(in, m_jointList, "an animation without a joint list",
                            "an animation's joint list is no joint list"))
    return;
  // Pair numbers come from searching the joint list, so equal counts keep a found number inside
  // the pairs.
  if (GetJointList()->GetCount() != GetPairCount()) {
    in.Fail("an animation's channel pairs are not one per joint");
    return;
  }
  const uint32_t keys = GetKeyList()->GetCount();
  for (uint32_t pair = 0; pair < GetPairCount(); ++pair) {
    Evaluator::RestoreChannel(in, Pair(pair).rotation, Evaluator::Family::kRotation);
    if (in.Ok()) Evaluator::RestoreChannel(in, Pair(pair).translation, Evaluator::Family::kVector);
    // The key checks below go through both channels, so they may run only after both were
    // restored.
    if (!in.Ok()) return;
    if (!GetRotation(pair)->FitsKeys(keys) || !GetTranslation(pair)->FitsKeys(keys)) {
      in.Fail("a channel's keys are not its animation's");
      return;
    }
  }
}

}  // namespace Dornal::Character
