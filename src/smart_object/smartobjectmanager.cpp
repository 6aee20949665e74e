#include "smart_object/smartobjectmanager.h"

#include <algorithm>

#include "ai/pathfindermanager.h"
#include "ai_script/bsobject.h"
#include "scene/simnodefactory.h"
#include "smart_object/definitionhandler.h"
#include "smart_object/factory.h"
#include "smart_object/instance.h"
#include "smart_object/smartobjectregistry.h"
#include "smart_object/spawn_local.h"
#include "statemachine/eventreceiver.h"

namespace SmartObject {

namespace {
constexpr uint32_t kDisableAStarMessage = 0x9e900d50;  // "DisableAStar"
}  // namespace

// The subsystem's start-up registrations live here, with the manager that every program
// links: the instance pool as the constructor of sim-node type "SmartObject", then the
// "SmartObject" level-object class.
Factory g_factory;
static SimNodeConstructorRegistrationObject g_SmartObjectConstructor(Factory::kTypeId, &g_factory);

DefinitionHandler* Manager::m_pDefinitionHandler = nullptr;
std::vector<Instance*> Manager::m_pInstances;

void Manager::InitClass() {
  if (!m_pDefinitionHandler) m_pDefinitionHandler = new DefinitionHandler;
}

void Manager::Init() { m_pInstances.clear(); }

void Manager::Reset() { m_pInstances.clear(); }

void Manager::Shutdown() {
  m_pInstances.clear();
  m_pInstances.shrink_to_fit();
  DefinitionHandler::ResetMinimumHits();
  if (m_pDefinitionHandler) m_pDefinitionHandler->DeleteDefinitions();
  // The registry's entries name this level's effects and instances; none may reach the next level.
  Registry::Reset();
}

void Manager::AddInstance(Instance* instance) { m_pInstances.push_back(instance); }

void Manager::RemoveInstance(Instance* instance) {
  auto it = std::find(m_pInstances.begin(), m_pInstances.end(), instance);
  if (it != m_pInstances.end()) m_pInstances.erase(it);
}

void Manager::UpdateInstances() {
  AI::Pathfinding::PathfinderManager::ResetAreaPathNodes();
  for (Instance* instance : m_pInstances) {
    const State* state = instance->GetState();
    if (!state || !state->GetProperties().DisablesAStar()) continue;
    if (!instance->GetCollisionInstance().GetBody()) continue;
    AI::Pathfinding::AreaPathBSP::DisableOverlappingNodes(instance->GetCollisionInstance());
  }
  MessageEvent message(kDisableAStarMessage, 0);
  message.Send();
}

}  // namespace SmartObject

static BSObjectClassInfo g_SpawnSmartObjectConstructor(SpawnSmartObject::kClassId, SpawnSmartObjectLifeManager,
                                                       BSObject::TYPE_STATE_MACHINES);
