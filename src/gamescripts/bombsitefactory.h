#pragma once
// The level's bomb sites, keyed by site id.

#include <cstdint>
#include <map>

#include "game_logic/mputilities.h"

class BSObject;
class BombSiteStateMachine;

class BombSiteFactory {
 public:
  // Builds the site's record and machine, files it (a site id already filed takes the new
  // machine) and adds it to the scene. The site index is the number of sites filed before.
  static BombSiteStateMachine* Create(int32_t siteId, ETeam bomberTeam, float plantTime, float fuseTime,
                                      float roundEndDelay, bool bombRun, BSObject* site);
  // Null for an unknown id.
  static BombSiteStateMachine* GetInstance(int32_t siteId);
  static int GetNumSites() { return int(m_bombSiteStateMachinePtrMap.size()); }
  // Forgets the winner and every site; the machines go with their level objects.
  static void Shutdown();
  // A machine being destroyed leaves the map, so that no lookup finds it afterwards.
  static void Forget(const BombSiteStateMachine* machine);

 private:
  static std::map<int32_t, BombSiteStateMachine*> m_bombSiteStateMachinePtrMap;
};
