// Holds only what name resolution needs so far.
#pragma once
// The interpreter's state that global names read: the current this-value, the top of the
// constructor stack, the holder of the running script function and the arguments of the running
// native call. The interpreter keeps them; until it takes them these are plain slots.

#include <cstdint>

class VyxValue;

struct VyxRuntimeState {
  static VyxValue* spCurrentThis;            // top of the this stack; null when empty
  static VyxValue* spConstructorTop;         // top of the constructor stack; null when empty
  static VyxValue* spCurrentFunctionHolder;  // holder of the running script function, or null
  // The arguments of the running native call, the first at 0 (the value stack's top entries).
  static constexpr int kArgumentSlots = 8;
  static VyxValue* saArguments[kArgumentSlots];
  // The interpreter's four spare words, cleared at start-up.
  static uint32_t saSpareWords[4];
};

// Argument `index` of the running native call, the undefined value when there is none.
VyxValue* VyxGetArgument(int index);
// The parent holder of a holder, null at the top.
VyxValue* VyxHolderParent(VyxValue* holder);
