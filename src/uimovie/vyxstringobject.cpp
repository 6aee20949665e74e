/*
 * Lets a String object answer string members before plain object members, holding its string by a
 * counted reference until the destructor.
 */
#include "uimovie/vyxstringobject_local.h"

#include "uimovie/vyxactioninterpreter.h"
#include "uimovie/vyxstring_local.h"

VyxStringObject::~VyxStringObject() {
  if (m_pString) m_pString->Release();
}

VyxValue* VyxStringObject::objectMemberLookup(VyxValue* self, const QelStringC* name) {
  if (m_pString) {
    if (VyxValue* member = m_pString->objectMemberLookup(self, name)) return member;
  }
  return VyxObject::objectMemberLookup(self, name);
}

void VyxStringObject::setString(VyxString* string) {
  // The new reference is taken before the old one is dropped, so setting the string already held
  // cannot kill it.
  if (string) string->AddRef();
  if (m_pString) m_pString->Release();
  m_pString = string;
}

VyxStringObject* VyxStringObject::CreateFromArguments(int argCount) {
  VyxString* text = VyxString::Create();
  if (argCount == 1) VyxNativeArgument(0, argCount)->toString(text->m_string);
  auto* made = new VyxStringObject();
  made->setString(text);
  return made;
}
