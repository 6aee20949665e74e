// Holds only what the avatars' gear-pack drop, the bazooka, the bazooka racks and the command posts
// need so far.
#pragma once

#include "corelib/math_matrix.h"
#include "corelib/sysprint.h"

class BazookaTrigger;
class IAvatarContext;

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

  // The elimination objective in play; null while none runs (the objective is not built).
  static inline ObjectiveElimination* m_pInstance = nullptr;
  // The rack that hands the general the bazooka registers here; the last one registered is kept.
  virtual void AddBazookaTrigger(BazookaTrigger* /*trigger*/) {}
  // The general, null when there is none.
  void SetGeneralAvatar(IAvatarContext* general) { m_pGeneral = general; }
  IAvatarContext* GetGeneralAvatar() const { return m_pGeneral; }

 private:
  IAvatarContext* m_pGeneral = nullptr;
};
