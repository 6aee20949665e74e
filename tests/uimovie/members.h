#pragma once
// Reading the variables that assembled scripts leave on a clip.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "uimovie/nativehash.h"
#include "uimovie/qelstring.h"
#include "uimovie/vyxvalue_local.h"

namespace vyxtest {

inline std::string ValueText(const VyxValue* v) {
  if (!v) return "(none)";
  QelStringC text;
  v->toString(text);
  return text.c_str();
}

// The member `name` of a value's member table, or null.
inline VyxValue* MemberOf(VyxValue* object, const char* name) {
  const QelStringC key(name);
  VyxNativeHash* members = object ? object->GetNativeHashVirtual() : nullptr;
  return members ? members->Lookup(&key) : nullptr;
}

// The member's text; "undefined" for the undefined value, which converts to the empty text in
// version 6 movies.
inline std::string MemberText(VyxValue* object, const char* name) {
  VyxValue* member = MemberOf(object, name);
  return member && member->isUndefined() ? "undefined" : ValueText(member);
}

struct ExpectedMember {
  const char* name;
  const char* text;
  const char* why = "";
};
inline void ExpectMembers(VyxValue* object, const std::vector<ExpectedMember>& expected) {
  for (const ExpectedMember& e : expected) EXPECT_EQ(MemberText(object, e.name), e.text) << e.name << ": " << e.why;
}

}  // namespace vyxtest
