/*
 * Turns a definition, an id or a level object into a running particle system, and keeps the tick
 * count. Creation by id or by object ends in the definition overload, which picks the procedural
 * or the mesh class. InitClass has to run before an id can be found, since lookups skip a null
 * handler. A procedural system keeps a pointer to its definition, so Reset belongs before
 * Shutdown, which frees the definitions.
 */
#include "gfx/psmanager.h"

#include "ai_script/triggerobject.h"
#include "corelib/math_matrix.h"
#include "display/alloclabel.h"
#include "gfx/meshparticlesystem.h"
#include "gfx/particletypes.h"
#include "gfx/procparticlesystem.h"
#include "scene/scene.h"

ProcParticleTypeHandler* CPSManager::g_pProcParticleHandler = nullptr;
MeshParticleTypeHandler* CPSManager::g_pMeshParticleHandler = nullptr;
double CPSManager::g_numCurrentTicks = 0.0;

unsigned CPSManager::s_lastEffectKey = 0;
bool CPSManager::s_lastAddToScene = false;
int CPSManager::s_numCreateCalls = 0;
IParticleSystem* CPSManager::s_pHandBackOnce = nullptr;

bool CPSManager::InitClass(CScreen* screen) {
  CParticleSystem::InitClass(screen);
  DisplaySizes();
  display::ScopedAllocLabel label("gfx/particlesystemmanager");
  // The null checks make a repeated call keep the existing handlers and their definitions.
  if (!g_pProcParticleHandler) g_pProcParticleHandler = new ProcParticleTypeHandler;
  if (!g_pMeshParticleHandler) g_pMeshParticleHandler = new MeshParticleTypeHandler;
  return true;
}

void CPSManager::Startup() {
  MeshParticleSystem::Init();
  if (g_pProcParticleHandler) g_pProcParticleHandler->SortDefs();
  if (g_pMeshParticleHandler) g_pMeshParticleHandler->SortDefs();
}

void CPSManager::Reset() { CParticleSystem::ResetSystem(); }

void CPSManager::Shutdown() {
  // Only the definitions go; the handlers stay allocated, so the next level can use them again.
  if (g_pProcParticleHandler) g_pProcParticleHandler->FreeDefs();
  if (g_pMeshParticleHandler) g_pMeshParticleHandler->FreeDefs();
  MeshParticleSystem::DeInit();
}

CParticleDef* CPSManager::FindDefinition(unsigned id) {
  if (g_pProcParticleHandler) {
    if (CProcParticleDef* def = g_pProcParticleHandler->FindDef(id)) return def;
  }
  if (g_pMeshParticleHandler) {
    if (CMeshParticleDef* def = g_pMeshParticleHandler->FindDef(id)) return def;
  }
  return nullptr;
}

IParticleSystem* CPSManager::Create(const CParticleDef& definition, bool addToScene) {
  IParticleSystem* system = nullptr;
  if (const CProcParticleDef* proc = definition.AsProcDef()) {
    system = CParticleSystem::Create(*proc);
  } else if (const CMeshParticleDef* mesh = definition.AsMeshDef()) {
    system = MeshParticleSystem::Create(*mesh);
  }
  // Either kind may refuse with null, which must not be dereferenced here.
  if (system && addToScene) CScene::Add(*system, nullptr);
  return system;
}

IParticleSystem* CPSManager::Create(unsigned id, bool addToScene) {
  s_lastEffectKey = id;
  s_lastAddToScene = addToScene;
  ++s_numCreateCalls;
  // The handed-back system skips the id check and the scene add, so even id 0 returns it.
  if (IParticleSystem* system = s_pHandBackOnce) {
    s_pHandBackOnce = nullptr;
    return system;
  }
  return CreateById(id, addToScene);
}

IParticleSystem* CPSManager::CreateById(unsigned id, bool addToScene) {
  if (id == 0) return nullptr;
  const CParticleDef* definition = FindDefinition(id);
  return definition ? Create(*definition, addToScene) : nullptr;
}

IParticleSystem* CPSManager::Create(const TriggerObject* object, unsigned id, bool addToScene) {
  if (!object) return nullptr;
  if (id == 0) id = object->GetChildType();
  // Calling CreateById directly leaves the recorded call and the pending hand-back untouched. If
  // the child type is 0 too, the result is null.
  IParticleSystem* system = CreateById(id, addToScene);
  if (system) {
    CMatrix placement;
    object->GetMatrix(placement);
    system->SetTMLocalToWorld(placement);
  }
  return system;
}

void CPSManager::Update(float dt) { g_numCurrentTicks += double(dt); }
