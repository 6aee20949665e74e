#pragma once
// Levels for script runs that skip the runtime's start-up (tests, the script fuzz target): the
// first level makes a scheduler, whose root display list holds the level holders.

#include "uimovie/vyx.h"
#include "uimovie/vyxanimationpool.h"
#include "uimovie/vyxcih.h"
#include "uimovie/vyxdisplaylist_local.h"

namespace vyxtest {

// Puts `holder` on the scheduler's root display list as the holder of `level`.
inline void SetLevel(int level, VyxCIH* holder) {
  if (!gpPool) gpPool = new VyxAnimationPoolData(VyxInitParmsT());
  gpPool->getRootDisplayList().getState()->insert(level, holder);
}

// Takes the levels off the root display list as they are (no removal runs) and drops the
// scheduler.
inline void DropLevels() {
  if (!gpPool) return;
  VyxDisplayListState* state = gpPool->getRootDisplayList().getState();
  while (VyxCIH* level = state->First()) {
    state->remove(level);
    level->Release();
  }
  delete gpPool;
  gpPool = nullptr;
}

}  // namespace vyxtest
