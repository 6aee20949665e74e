/*
 * Collects mesh definitions during loading and hands out pooled actors that can show them. The
 * resource handler appends one record per resource, PostInit then sorts the records and gives them
 * meshes, and only after that can FindMesh search by key. Level shutdown empties the pool before
 * the definitions, since actors hold plain pointers to the meshes; the manager object itself stays
 * for the next level.
 */
#include "object/meshactormanager.h"

#include <algorithm>
#include <new>

#include "corelib/sysprint.h"
#include "loading/resourcemanager/defaulttype.h"

namespace MeshActor {

ManagerImpl* g_pManager = nullptr;

ManagerImpl::ManagerImpl() = default;

ManagerImpl::~ManagerImpl() {
  m_pool.Shutdown();
  FreeDefinitions();
}

bool ManagerImpl::BeginResource(const Id& /*type*/, int id) {
  if (m_numDefinitions >= kMaxDefinitions) {
    SysPrintMsg("MeshActor: definition %d refused: the table holds %d\n", id, kMaxDefinitions);
    return false;
  }
  // The record is written one past the counted ones and counts only once EndResource runs;
  // ProcessField fills the same slot in between, so these calls must not interleave with another
  // resource's.
  m_definitions[m_numDefinitions] = Definition{nullptr, 0, int32_t(id), nullptr};
  return true;
}

void ManagerImpl::ProcessField(const Id& /*type*/, int /*id*/, const Field& field) {
  if (field.GetID() != kFieldMesh || m_numDefinitions >= kMaxDefinitions) return;
  Definition& d = m_definitions[m_numDefinitions];
  d.assetSize = 0;
  d.asset = Loading::ResourceManager::DefaultType::FindAsset(field, &d.assetSize);
}

void ManagerImpl::EndResource(const Id& /*type*/, int /*id*/) {
  if (m_numDefinitions < kMaxDefinitions) ++m_numDefinitions;
}

void ManagerImpl::SortAndBuildMeshes() {
  // A mesh stays with its definition: letting go of a record retires it for good.
  std::sort(m_definitions, m_definitions + m_numDefinitions,
            [](const Definition& a, const Definition& b) { return a.key < b.key; });
  for (int i = 0; i < m_numDefinitions; ++i) {
    Definition& d = m_definitions[i];
    // A definition that already has a mesh keeps it, so a repeated call builds just the newly
    // added ones.
    if (d.mesh) continue;
    d.mesh = FreeMeshSlot();
    if (d.mesh) d.mesh->Init(d.asset, d.assetSize);
  }
}

// Scans for a mesh no record points to, because sorting moves records and a record's index
// therefore says nothing about its mesh.
CStaticMesh* ManagerImpl::FreeMeshSlot() {
  for (CStaticMesh& mesh : m_meshes) {
    const bool taken = std::any_of(m_definitions, m_definitions + m_numDefinitions,
                                   [&](const Definition& d) { return d.mesh == &mesh; });
    if (!taken) return &mesh;
  }
  return nullptr;
}

CStaticMesh* ManagerImpl::FindMesh(int32_t key) const {
  const Definition* end = m_definitions + m_numDefinitions;
  // With keys 3, 7 and 9, a search for 8 stops at 9, fails the equality test and gives null; a
  // search for 10 stops at the end, which must not be read.
  const Definition* it =
      std::lower_bound(m_definitions, end, key, [](const Definition& d, int32_t k) { return d.key < k; });
  return (it != end && it->key == key) ? it->mesh : nullptr;
}

void ManagerImpl::FreeDefinitions() {
  // Covers the whole table, not just the counted part, so a record begun but never ended is
  // cleared too.
  for (int i = 0; i < kMaxDefinitions; ++i) {
    m_meshes[i].Init(nullptr, 0);
    m_definitions[i] = Definition{};
  }
  m_numDefinitions = 0;
}

void Manager::InitClass() {
  if (g_pManager) return;
  g_pManager = new ManagerImpl;
  g_pManager->GetPool().Init("MeshActors", int(sizeof(GameObjectInstance)), ManagerImpl::kPoolSize, 0.0f);
  Velmora::ResourceManager::Register(*g_pManager, Velmora::ResourceManager::CreateID("MeshActorType"));
}

void Manager::PostInit() {
  if (g_pManager) g_pManager->SortAndBuildMeshes();
}

void Manager::Reset() {}

void Manager::Shutdown() {
  if (!g_pManager) return;
  // Actors hold their gags and meshes, which go with the level.
  g_pManager->GetPool().FreeAllObjects();
  g_pManager->FreeDefinitions();
}

CStaticMesh* Manager::GetStaticMesh(int key) { return g_pManager ? g_pManager->FindMesh(key) : nullptr; }

Instance* Manager::AllocateMeshActor(int gagId, CompletionAction completion, SceneAction scene) {
  if (!g_pManager) return nullptr;
  GameObjectFactory& pool = g_pManager->GetPool();
  unsigned char* slot = nullptr;
  unsigned char* memory = pool.GetMemoryForInstance(slot);
  if (!memory) return nullptr;
  // Built in place in the pool's memory, so it must leave through the pool and not through a plain
  // delete.
  auto* actor = new (memory) GameObjectInstance(gagId, scene, completion);
  pool.FinishCreation(actor, slot);
  return actor;
}

void Manager::DeallocateMeshActor(Instance& actor) {
  if (g_iMsgVerbosityLevel > 0)
    SysPrintMsg("Deallocating mesh actor %p <<<d %p>>>\n", static_cast<void*>(&actor),
                static_cast<void*>(actor.GetGameObject()));
  // Only the pooled form has a game-object part.
  if (actor.GetGameObject()) static_cast<GameObjectInstance&>(actor).ReturnToPool();
}

int Manager::GetNumDefinitions() { return g_pManager ? g_pManager->GetNumDefinitions() : 0; }

GameObjectFactory* Manager::GetPool() { return g_pManager ? &g_pManager->GetPool() : nullptr; }

}  // namespace MeshActor
