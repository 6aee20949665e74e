#pragma once
// Calling built-in methods the way scripts do (the method object found by the class's own member
// lookup, the arguments pushed with the first on top) and describing results with their type:
// "s:abc" a string, "i:5" an integer, "f:1.5" a float, "b:true" a boolean, "[a|b]" an array of
// described elements, "undefined".

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "uimovie/qelstring.h"
#include "uimovie/vyxactioninterpreter.h"
#include "uimovie/vyxarray_local.h"
#include "uimovie/vyxprimitives.h"
#include "uimovie/vyxstring_local.h"
#include "uimovie/vyxvalue_local.h"

namespace vyxtest {

inline VyxValue* Str(const char* text) { return VyxString::Create(QelStringC(text)); }
inline VyxValue* Int(int32_t n) { return VyxInteger::Create(n); }
inline VyxValue* Flt(float f) { return VyxFloat::Create(f); }
inline VyxValue* Bool(bool b) { return VyxBoolean::Create(b ? 1 : 0); }

// A value from its description: "s:text", "i:5", "f:2.5", "b:true" or "undefined".
inline VyxValue* ValueFrom(const std::string& d) {
  const std::string rest = d.size() > 2 ? d.substr(2) : "";
  if (d.rfind("s:", 0) == 0) return Str(rest.c_str());
  if (d.rfind("i:", 0) == 0) return Int(int32_t(std::stol(rest)));
  if (d.rfind("f:", 0) == 0) return Flt(std::stof(rest));
  if (d.rfind("b:", 0) == 0) return Bool(rest == "true");
  EXPECT_EQ(d, "undefined") << "no value described";
  return gpUndefinedValue;
}
inline std::vector<VyxValue*> ValuesFrom(const std::vector<std::string>& ds) {
  std::vector<VyxValue*> values;
  for (const std::string& d : ds) values.push_back(ValueFrom(d));
  return values;
}

inline std::string Described(const VyxValue* v) {
  if (!v) return "(none)";
  if (v->isUndefined()) return "undefined";
  QelStringC text;
  switch (v->getVtblIndex()) {
    case kVyxTypeArray: {
      const auto* array = static_cast<const VyxArray*>(v);
      std::string out = "[";
      for (int32_t i = 0; i < array->getLength(); ++i) out += (i ? "|" : "") + Described(array->get(i));
      return out + "]";
    }
    case kVyxTypeString:
      v->toString(text);
      return std::string("s:") + text.c_str();
    case kVyxTypeInteger:
      v->toString(text);
      return std::string("i:") + text.c_str();
    case kVyxTypeFloat:
      v->toString(text);
      return std::string("f:") + text.c_str();
    case kVyxTypeBoolean:
      v->toString(text);
      return std::string("b:") + text.c_str();
    default:
      v->toString(text);
      return text.c_str();
  }
}

// Calls the member `method` of `self` with `args` through the interpreter and describes the
// result. "(no method)" when the class does not answer the name.
inline std::string CallDescribed(VyxValue* self, const char* method, const std::vector<VyxValue*>& args = {}) {
  const QelStringC name(method);
  VyxValue* function = self->objectMemberLookup(self, &name);
  if (!function) return "(no method)";
  VyxActionInterpreter& interpreter = gVyxActionInterpreter;
  const int before = interpreter.StackCount();
  for (auto it = args.rbegin(); it != args.rend(); ++it) interpreter.Push(*it);
  interpreter.callFunction(self, function, int(args.size()));
  EXPECT_EQ(interpreter.StackCount(), before + 1) << method;
  const std::string result = Described(interpreter.Top());
  interpreter.Pop();
  VyxActionInterpreter::Drain();
  return result;
}

// A member read through the class's own lookup, described; "(none)" when it does not answer.
inline std::string MemberDescribed(VyxValue* self, const char* member) {
  const QelStringC name(member);
  const std::string result = Described(self->objectMemberLookup(self, &name));
  VyxActionInterpreter::Drain();
  return result;
}

}  // namespace vyxtest
