// Holds only what name resolution needs so far.
#pragma once
// The interpreter's and the level table's state that global names read: the current this-value,
// the top of the constructor stack, the holder of the running script function and the root
// holder of each level. The interpreter and the level table keep them; until they exist these
// are plain slots.

#include <cstdint>

class VyxValue;

struct VyxRuntimeState {
  static constexpr int kLevelCount = 25;

  static VyxValue* spCurrentThis;            // top of the this stack; null when empty
  static VyxValue* spConstructorTop;         // top of the constructor stack; null when empty
  static VyxValue* spCurrentFunctionHolder;  // holder of the running script function, or null
  static VyxValue* saLevelRoots[kLevelCount];
  // The arguments of the running native call, the first at 0 (the value stack's top entries).
  static constexpr int kArgumentSlots = 8;
  static VyxValue* saArguments[kArgumentSlots];
  // The interpreter's four spare words, cleared at start-up.
  static uint32_t saSpareWords[4];
};

// Argument `index` of the running native call, the undefined value when there is none.
VyxValue* VyxGetArgument(int index);
// The root holder of a level (0-24). A missing one is made (an empty bare holder at that depth)
// while the scheduler exists; null otherwise, and for levels outside 0-24.
VyxValue* _VyxGetAnimationAtLevel(int level);
// The level table stands for the scheduler's root display list: each level holds its holder's
// reference.
class VyxCIH;
// The holder of a level without making one; null when there is none.
VyxCIH* VyxLevelHolder(int level);
// The lowest level's holder (the root display list's first entry), or null.
VyxCIH* VyxFirstLevel();
// Puts `holder` (its reference passes to the table) at its depth, in place of what was there.
void VyxSetLevelHolder(int level, VyxCIH* holder);
// Takes `holder` out of the table; its reference passes to the caller.
void VyxUnlinkLevelHolder(VyxCIH* holder);
// Empties every level and lets go of its holder, lowest first.
void VyxClearLevels();
// Marks the level holders for the collector.
void VyxRegisterLevelReferences();
// The parent holder of a holder, null at the top.
VyxValue* VyxHolderParent(VyxValue* holder);
