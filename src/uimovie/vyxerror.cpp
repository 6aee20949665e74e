#include "uimovie/vyxerror_local.h"

#include "uimovie/vyxactioninterpreter.h"
#include "uimovie/vyxbuiltins.h"
#include "uimovie/vyxnativefunction_local.h"
#include "uimovie/vyxstring_local.h"

VyxNativeFunction* VyxError::psMethod_toString = nullptr;

namespace {

constexpr const char* kErrorText = "Error";

QelStringC* FieldOf(VyxError* error, const QelStringC& name) {
  if (name == "message") return &error->m_message;
  if (name == "name") return &error->m_name;
  return nullptr;
}

}  // namespace

VyxValue* VyxError::objectMemberLookup(VyxValue*, const QelStringC* name) {
  if (!name) return nullptr;
  if (const QelStringC* field = FieldOf(this, *name)) return VyxString::Create(*field);
  if (*name == "toString") return VyxNativeFunction::GetMethod(psMethod_toString, sMethod_toString);
  return nullptr;
}

int VyxError::objectMemberSet(VyxValue*, const QelStringC* name, VyxValue* value) {
  QelStringC* field = name && value ? FieldOf(this, *name) : nullptr;
  if (!field) return 0;
  value->toString(*field);
  return 1;
}

VyxError* VyxError::CreateFromArguments(int argCount) {
  auto* made = new VyxError();
  made->m_name = QelStringC(kErrorText);
  if (argCount == 1) {
    VyxNativeArgument(0, argCount)->toString(made->m_message);
  } else {
    made->m_message = QelStringC(kErrorText);
  }
  return made;
}

void VyxError::CleanNativeFunctions() { VyxNativeFunction::ReleaseMethod(psMethod_toString); }

VyxValue* VyxError::sMethod_toString(VyxValue* self, int) { return VyxString::Create(urlEncode(self)); }
