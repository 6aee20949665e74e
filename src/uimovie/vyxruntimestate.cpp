// Holds only what name resolution needs so far.
#include "uimovie/vyxruntimestate.h"

#include "uimovie/vyxcih.h"
#include "uimovie/vyxvalue_local.h"

VyxValue* VyxRuntimeState::spCurrentThis = nullptr;
VyxValue* VyxRuntimeState::spConstructorTop = nullptr;
VyxValue* VyxRuntimeState::spCurrentFunctionHolder = nullptr;
VyxValue* VyxRuntimeState::saArguments[VyxRuntimeState::kArgumentSlots] = {};
uint32_t VyxRuntimeState::saSpareWords[4] = {};

// Gives null as well when FromValue finds no holder in the value.
VyxValue* VyxHolderParent(VyxValue* holder) {
  VyxCIH* cih = VyxCIH::FromValue(holder);
  return cih ? cih->getParent() : nullptr;
}

// An index outside 0 to 7 and an empty slot both give gpUndefinedValue, so callers need no range
// check of their own.
VyxValue* VyxGetArgument(int index) {
  if (index < 0 || index >= VyxRuntimeState::kArgumentSlots || !VyxRuntimeState::saArguments[index]) {
    return gpUndefinedValue;
  }
  return VyxRuntimeState::saArguments[index];
}
