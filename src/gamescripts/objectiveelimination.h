// Holds only what the avatars' gear-pack drop and the bazooka need so far.
#pragma once

#include "corelib/math_matrix.h"
#include "corelib/sysprint.h"

// The elimination game mode's objective.
class ObjectiveElimination {
 public:
  // Spawns a bazooka pickup at the matrix. The objective is not built: the request is printed.
  static void SpawnBazooka(const CMatrix& /*placement*/) {
    SysPrintMsg("ObjectiveElimination::SpawnBazooka: the elimination objective is not built\n");
  }
  // The rockets a bazooka taken up carries; -1 is an endless supply. The objective is not built:
  // the supply is endless.
  static int GetRocketCount() { return -1; }
};
