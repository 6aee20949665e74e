#pragma once
// The level's scripting system: started by the level set-up (and again by an in-place
// restart), updated once per frame, shut down at the level's end. Its pools are carved from one
// scripting memory block, kept across restarts of a level and freed at its end.

#include <cstdint>

// Starts the level's scripting: the behaviour object pool, the object creators and the script
// timers, the registered classes, then the property block and prop tree of the level data
// (which make the trigger objects). A restart destroys the behaviour objects first and keeps
// the memory block. False (debug print) when the scripting memory block or the creators' pools
// cannot be had: nothing is carved from a missing block, and the level cannot go on.
bool BSUtilInitScriptingSystem(bool restart);
// The frame's script work: timers, proximity triggers, object creation. `frames` is clamped to 6.
void BSUtilUpdate(float frames);
void BSUtilShutdownScriptingSystem();
// The next `size` bytes of the scripting memory block, first moved to a multiple of
// `alignment` (0: as it lies). Null (debug print) without a block or when the part does not fit.
void* BSUtilGetMemory(int size, int alignment);
// Bytes of the scripting memory block for the level.
uint32_t BSUtilGetScriptingMemorySize();
// EScriptSystemState (ai_script/bsobject.h).
void BSUtilSetScriptingSystemState(int state);
// Both make the sound manager set up its scheduler: BSInit when the block is new, BSReset on a
// restart.
void BSInit();
void BSReset();
