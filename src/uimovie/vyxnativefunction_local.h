#pragma once
// VyxNativeFunction: a built-in function object (type 9), an object that runs a native routine.
//
// Each built-in method exists once for the whole runtime: its class keeps a static pointer named
// after it (psMethod_charAt ...), null until the class's objectMemberLookup first meets the
// method's name and makes the object with GetMethod. CleanNativeFunctions of the class gives each
// pointer to ReleaseMethod at shutdown.

#include "uimovie/vyxobject_local.h"

// Runs a built-in: the object it was called on and the argument count (the arguments are the top
// entries of the interpreter's value stack, the first on top). Returns the result, the undefined
// value when there is none.
using VyxNativeRoutine = VyxValue* (*)(VyxValue* self, int argCount);

class VyxNativeFunction : public VyxObject {
 public:
  explicit VyxNativeFunction(VyxNativeRoutine routine) : VyxObject(kVyxTypeNativeFunction, 8), m_routine(routine) {}

  VyxNativeRoutine GetRoutine() const { return m_routine; }

  // The method object that `method` points to, made first when it is null: GC-root count 1 and
  // one reference, held by the pointer.
  static VyxNativeFunction* GetMethod(VyxNativeFunction*& method, VyxNativeRoutine routine);
  // Releases the pointer's reference, if it holds one, and clears it.
  static void ReleaseMethod(VyxNativeFunction*& method);

 private:
  VyxNativeRoutine m_routine;
};

// One built-in method of a class: the class static that holds its object, and its routine.
struct VyxMethodSlot {
  VyxNativeFunction** method;
  VyxNativeRoutine routine;

  VyxNativeFunction* Get() const { return VyxNativeFunction::GetMethod(*method, routine); }
  void Release() const { VyxNativeFunction::ReleaseMethod(*method); }
};
