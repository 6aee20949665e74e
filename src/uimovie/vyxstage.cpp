/*
 * Answers member reads on the Stage object by turning the name into a number and switching on it.
 * Width and height are asked from the host's callbacks at each read, so a changed size shows at
 * once.
 */
#include "uimovie/vyxstage_local.h"

#include "uimovie/memberindex_local.h"
#include "uimovie/vyx.h"
#include "uimovie/vyxprimitives.h"

namespace {

// These numbers only link kStageMembers to the switch in objectMemberLookup; a new member needs an
// entry in both, or it falls to the default and reads as null.
enum StageMember : int {
  kAlign = 1,
  kHeight = 2,
  kWidth = 3,
  kScaleMode = 4,
  kAddListener = 100,
  kRemoveListener = 101,
};

constexpr VyxMemberIndexEntry kStageMembers[] = {
    {"align", kAlign},         {"height", kHeight},           {"width", kWidth},
    {"scaleMode", kScaleMode}, {"addListener", kAddListener}, {"removeListener", kRemoveListener},
};
constexpr VyxMemberIndex sStageMembers(kStageMembers);

// A host without the size callback shows nothing: 0.
float Ask(float (*size)()) { return size ? size() : 0.0f; }

}  // namespace

const VyxMemberIndexEntry* StageMembersIndex::in_word_set(const char* name, unsigned int length) {
  return sStageMembers.in_word_set(name, length);
}

VyxValue* VyxStage::objectMemberLookup(VyxValue* self, const QelStringC* name) {
  if (!self || !name) return nullptr;
  const VyxMemberIndexEntry* entry = StageMembersIndex::in_word_set(name->c_str(), name->GetLength());
  if (!entry) return nullptr;
  switch (entry->number) {
    case kHeight:
      return VyxFloat::Create(Ask(gVyxFuncs.getStageHeight));
    case kWidth:
      return VyxFloat::Create(Ask(gVyxFuncs.getStageWidth));
    // Known names without a value give undefined, whereas an unknown name gives null.
    case kAlign:
    case kScaleMode:
      return gpUndefinedValue;
    default:  // the listener names: Stage sends no events
      return nullptr;
  }
}
