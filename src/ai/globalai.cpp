/*
 * Passes each phase of the AI's life on to its managers as plain static calls, in an order written
 * out separately for each phase. It keeps no state and looks at no result, so a manager that fails
 * has to cope by itself. The shutdown order is not the start-up order reversed, so a new manager
 * needs its place chosen in each list it joins. The frame update reaches just four of the
 * managers.
 */
#include "ai/globalai.h"

#include "ai/archetypemanager.h"
#include "ai/creativemanager_local.h"
#include "ai/dialoguemanager.h"
#include "ai/gpsmanager.h"
#include "ai/hotspotmanager.h"
#include "ai/mmgmanager.h"
#include "ai/objectivemanager_local.h"
#include "ai/pathfindermanager.h"
#include "ai/runtimerig.h"
#include "ai/tacticmanager.h"
#include "ai/targetableobject.h"
#include "gfxlib/profile.h"
#include "object/gamevar.h"

namespace AI {

using Archetype::CArchetypeManager;
using Pathfinding::PathfinderManager;
using RuntimeRig::MMGManager;
using RuntimeRig::RigManager;

void GlobalAI::InitClass() {
  RigManager::InitClass();
  CArchetypeManager::InitClass();
  TacticManager::InitClass();
  DialogueManager::InitClass();
  TargetableObject::InitClass();
  // Create only sets the squad manager's instance pointer; its pool of squads is made by
  // GpsManager::Init in Startup.
  GpsManager::Create();
  MMGManager::InitClass();
  Creative::Manager::InitClass();
  HotSpotManager::Create();
  HotSpotManager::InitClass();
}

void GlobalAI::Startup() {
  PathfinderManager::Init();
  GpsManager::Init();
  ObjectiveManager::Init();
  CGameVarNamespace::InitModule();
  DialogueManager::Init();
  Creative::Manager::Startup();
  CArchetypeManager::Startup();
  TacticManager::Startup();
  HotSpotManager::Init();
  MMGManager::Startup();
}

void GlobalAI::Reset() {
  HotSpotManager::Reset();
  GpsManager::Reset();
  ObjectiveManager::Reset();
  PathfinderManager::Reset();
  CGameVarNamespace::ResetModule();
  TargetableObject::Reset();
  RigManager::Reset();
  DialogueManager::Reset();
  MMGManager::Reset();
  Creative::Manager::Reset();
  CArchetypeManager::Reset();
  TacticManager::Reset();
}

void GlobalAI::Shutdown() {
  HotSpotManager::Shutdown();
  Creative::Manager::Shutdown();
  DialogueManager::Shutdown();
  MMGManager::Shutdown();
  RigManager::Shutdown();
  CGameVarNamespace::ShutdownModule();
  TargetableObject::ShutdownClass();
  GpsManager::Shutdown();
  ObjectiveManager::Shutdown();
  PathfinderManager::Shutdown();
  CArchetypeManager::Shutdown();
  TacticManager::Shutdown();
}

void GlobalAI::Update(float frames) {
  QPROFILE("GlobalAI Update");
  // Squads go first: each runs its behaviour and then checks its objective, so the managers below
  // work with squads already updated this frame.
  GpsManager::Update(frames);
  PathfinderManager::Update(frames);
  DialogueManager::Update(frames);
  HotSpotManager::Update(frames);
}

}  // namespace AI
