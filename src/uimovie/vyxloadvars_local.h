#pragma once
// VyxLoadVars: the LoadVars object (type 35) through which a movie exchanges name=value variables
// with the game. load asks the game's variable requests (slot 13) and turns each pair of the reply
// into a String member; send and sendAndLoad hand the object's own members to slot 17. Everything
// is synchronous: "loaded" is already true when load returns.

#include <cstdint>

#include "uimovie/vyxobject_local.h"

class VyxNativeFunction;

class VyxLoadVars final : public VyxObject {
 public:
  VyxLoadVars() : VyxObject(kVyxTypeLoadVars, 8) {}

  // The methods as their method objects, "loaded" as a Boolean of the flag and "contentType" as a
  // new String; null for other names and a null `self` (the member table answers them).
  VyxValue* objectMemberLookup(VyxValue* self, const QelStringC* name) override;

  // Every member but the prototype links goes; false when the object has no member table.
  bool RemoveVariables();

  // Releases the method objects (the value system's shutdown).
  static void CleanNativeFunctions();

  // load(url): true when the game answered the request; false (loaded 0) for any other argument
  // count or a request nobody serves.
  static VyxValue* sMethod_load(VyxValue* self, int argCount);
  // send(url, target, method): the members to slot 17 with load flag 0; false outside 1-3 arguments.
  static VyxValue* sMethod_send(VyxValue* self, int argCount);
  // sendAndLoad(url, targetObject, method): the members to slot 17 with load flag 1, then this
  // object's variables cleared and the reply of slot 14 set on the target object.
  static VyxValue* sMethod_sendAndLoad(VyxValue* self, int argCount);
  static VyxValue* sMethod_getBytesTotal(VyxValue* self, int argCount);
  static VyxValue* sMethod_getBytesLoaded(VyxValue* self, int argCount);
  // The members as name=value pairs joined by "&".
  static VyxValue* sMethod_toString(VyxValue* self, int argCount);

  static VyxNativeFunction* psMethod_load;
  static VyxNativeFunction* psMethod_send;
  static VyxNativeFunction* psMethod_sendAndLoad;
  static VyxNativeFunction* psMethod_getBytesTotal;
  static VyxNativeFunction* psMethod_getBytesLoaded;
  static VyxNativeFunction* psMethod_toString;

  int32_t m_loaded = 0;
};

struct VyxMemberIndexEntry;
struct LoadVarsMembersIndex {
  static const VyxMemberIndexEntry* in_word_set(const char* name, unsigned int length);
};
