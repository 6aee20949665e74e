#pragma once
// VyxStringObject: the String object (type 42) that `new String(...)` makes: a plain object that
// holds one string value and answers the String members over its text.

#include "uimovie/vyxobject_local.h"

class VyxString;

class VyxStringObject final : public VyxObject {
 public:
  VyxStringObject() : VyxObject(kVyxTypeStringObject, 8) {}
  ~VyxStringObject() override;

  // The String members first, then those of a plain object.
  VyxValue* objectMemberLookup(VyxValue* self, const QelStringC* name) override;

  // Holds a reference on `string` (released by the destructor or the next call).
  void setString(VyxString* string);
  // Null until setString.
  VyxString* getString() const { return m_pString; }

  // The String branch of object creation: the text of the one argument, or empty text when the
  // count is not exactly one (arguments on the operand stack, the first on top).
  static VyxStringObject* CreateFromArguments(int argCount);

 private:
  VyxString* m_pString = nullptr;
};
