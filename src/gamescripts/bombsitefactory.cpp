/*
 * Files bomb site machines by site id for later lookup. Create makes a machine, enters it in the
 * map and adds it to the scene. The map holds plain pointers and deletes nothing, so a machine has
 * to call Forget as it is destroyed.
 */
#include "gamescripts/bombsitefactory.h"

#include <iterator>
#include <new>

#include "corelib/sysprint.h"
#include "gamescripts/bombsitestatemachine.h"
#include "scene/scene.h"

std::map<int32_t, BombSiteStateMachine*> BombSiteFactory::m_bombSiteStateMachinePtrMap;

BombSiteStateMachine* BombSiteFactory::Create(int32_t siteId, ETeam bomberTeam, float plantTime, float fuseTime,
                                              float roundEndDelay, bool bombRun, BSObject* site) {
  // Taken before the machine is filed, so the first site gets index 0.
  const int32_t siteIndex = int32_t(m_bombSiteStateMachinePtrMap.size());
  auto* machine = new (std::nothrow)
      BombSiteStateMachine(siteId, siteIndex, bomberTeam, plantTime, fuseTime, roundEndDelay, bombRun, site);
  if (!machine) {
    SysPrintMsg("BombSiteFactory: no memory for bomb site %d\n", siteId);
    return nullptr;
  }
  m_bombSiteStateMachinePtrMap[siteId] = machine;
  CScene::Add(*machine);
  return machine;
}

BombSiteStateMachine* BombSiteFactory::GetInstance(int32_t siteId) {
  auto it = m_bombSiteStateMachinePtrMap.find(siteId);
  return it == m_bombSiteStateMachinePtrMap.end() ? nullptr : it->second;
}

void BombSiteFactory::Shutdown() {
  g_pWinningStateMachine = nullptr;
  m_bombSiteStateMachinePtrMap.clear();
}

// Searches by machine rather than by id: the id may since have been filed again for a newer
// machine, whose entry has to stay.
void BombSiteFactory::Forget(const BombSiteStateMachine* machine) {
  for (auto it = m_bombSiteStateMachinePtrMap.begin(); it != m_bombSiteStateMachinePtrMap.end();)
    it = it->second == machine ? m_bombSiteStateMachinePtrMap.erase(it) : std::next(it);
}
