#pragma once
// VyxTextFormat, the script class of TextFormat objects (type 36): a plain object carrying a
// TextFormat record, which the text fields' format methods read and answer. Its own members read
// and write the record; unset fields read as undefined. Some names write another field than
// their own (leading the left margin, bullet the indent, blockIndent bold, tabStops and target
// underline), and url is taken and dropped: movies rely on that.

#include "uimovie/textformat_local.h"
#include "uimovie/vyxobject_local.h"

class VyxTextFormat final : public VyxObject {
 public:
  VyxTextFormat() : VyxObject(kVyxTypeTextFormat, 8) {}

  // A new value of the field the name reads (undefined when unset); null for names it does not
  // read, which the member table answers.
  VyxValue* objectMemberLookup(VyxValue* self, const QelStringC* name) override;
  // 1 for every name of the format's members (the value is not stored in the member table).
  int objectMemberSet(VyxValue* self, const QelStringC* name, VyxValue* value) override;

  // The TextFormat branch of object creation. Up to thirteen arguments (the first on top of the
  // operand stack): font, size, color, bold, italic, underline, url, target, align, leftMargin,
  // rightMargin, indent, leading; a missing one leaves its field unset.
  static VyxTextFormat* CreateFromArguments(int argCount);

  TextFormat m_format;
};

struct TextFormatMembersIndex {
  static const struct VyxMemberIndexEntry* in_word_set(const char* name, unsigned int length);
};
