#pragma once
// VyxError: the Error object (type 41) that scripts make, often to throw it. It carries a message
// and a name, which it answers itself; toString gives its other members in URL form.

#include "uimovie/qelstring.h"
#include "uimovie/vyxobject_local.h"

class VyxNativeFunction;

class VyxError final : public VyxObject {
 public:
  VyxError() : VyxObject(kVyxTypeError, 8) {}

  // "message" and "name" as new Strings, "toString" as its method object (names as written);
  // null for other names.
  VyxValue* objectMemberLookup(VyxValue* self, const QelStringC* name) override;
  // "message" and "name" take the value's text (1); other names are left to the member table.
  int objectMemberSet(VyxValue* self, const QelStringC* name, VyxValue* value) override;

  // The Error branch of object creation: the message is the text of the one argument, or
  // "Error" when the count is not exactly one; the name is "Error".
  static VyxError* CreateFromArguments(int argCount);

  // Releases the method object (the value system's shutdown).
  static void CleanNativeFunctions();
  // The members of the object's table as name=value pairs joined by "&"; message and name are
  // not among them.
  static VyxValue* sMethod_toString(VyxValue* self, int argCount);
  static VyxNativeFunction* psMethod_toString;

  QelStringC m_message;
  QelStringC m_name;
};
