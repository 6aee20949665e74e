/*
 * Makes each built-in method's object on first use and keeps it, referenced and rooted, until its
 * static pointer is released.
 */
#include "uimovie/vyxnativefunction_local.h"

VyxNativeFunction* VyxNativeFunction::GetMethod(VyxNativeFunction*& method, VyxNativeRoutine routine) {
  if (!method) {
    method = new VyxNativeFunction(routine);
    method->setGCRoot(1);
    method->AddRef();
  }
  return method;
}

void VyxNativeFunction::ReleaseMethod(VyxNativeFunction*& method) {
  VyxNativeFunction* held = method;
  method = nullptr;
  if (held) held->Release();
}
