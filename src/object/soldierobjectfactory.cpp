/*
 * Turns a soldier definition id from a level into an NPC's scene node, refusing ids absent from
 * the shared map, which shutdown empties.
 */
#include "object/soldierobjectfactory_local.h"

#include "ai_script/bsgo.h"
#include "ai_script/objectcreation.h"
#include "corelib/sysprint.h"

SceneNode* SoldierObjectFactory::CreateSimNode(unsigned int id) {
  if (s_definitions.find(id) == s_definitions.end()) {
    SysPrintMsg("Can't create SoldierObject %x\n", id);
    return nullptr;
  }
  BSGO_Soldier* carrier = CreateNPC(nullptr, int(id), "");
  return carrier ? carrier->GetSceneNode() : nullptr;
}

void SoldierObjectFactory::OnShutdown() { s_definitions.clear(); }
