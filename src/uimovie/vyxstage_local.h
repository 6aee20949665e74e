#pragma once
// VyxStage: the one Stage object (type 39), which tells scripts the size of the screen area the
// movies are shown in. The host is asked on every read (slots 41 and 42); align and scaleMode read
// undefined, and Stage has no methods and sends no resize events.

#include "uimovie/vyxvaluewithhash_local.h"

class VyxStage final : public VyxValueGlobalWithHash {
 public:
  VyxStage() : VyxValueGlobalWithHash(kVyxTypeStage, 8) {}

  // width and height as new Floats, align and scaleMode as undefined; null for other names and a
  // null `self`.
  VyxValue* objectMemberLookup(VyxValue* self, const QelStringC* name) override;
};

struct StageMembersIndex {
  static const struct VyxMemberIndexEntry* in_word_set(const char* name, unsigned int length);
};
