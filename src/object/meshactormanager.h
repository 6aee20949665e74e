#pragma once
// The mesh-actor definitions of a level (the "MeshActorType" resources: a definition key and the
// static mesh it shows) and the pool "MeshActors" of the actors handed out during a level.

#include <cstdint>

#include "loading/resourcemanager/resourcemanager.h"
#include "object/gameobjectfactory.h"
#include "object/meshactorinstance.h"
#include "staticmesh/staticmesh.h"

namespace MeshActor {

class Manager {
 public:
  // Makes the manager with its pool and handler once; they stay for the whole run.
  static void InitClass();
  // Sorts the level's definitions by key and builds their meshes (after the level stream).
  static void PostInit();
  // A level restart keeps every definition and actor.
  static void Reset();
  // Level end: every pooled actor is destroyed and the definitions are dropped, before the
  // level's assets and gags go.
  static void Shutdown();

  // The mesh of the definition with that key, or null.
  static CStaticMesh* GetStaticMesh(int key);
  // A pooled actor that will start the gag, or null when the pool is full (or there is no
  // manager). `completion` 1: the actor returns to its pool when its gag completes.
  static Instance* AllocateMeshActor(int gagId, CompletionAction completion, SceneAction scene);
  // A pooled actor returns to its pool; any other is left alone.
  static void DeallocateMeshActor(Instance& actor);

  static int GetNumDefinitions();
  // The pool, or null before InitClass.
  static GameObjectFactory* GetPool();
};

// The handler of "MeshActorType" resources and the manager's data.
class ManagerImpl : public Velmora::ResourceManager::Handler {
 public:
  using Id = Velmora::ResourceManager::Id;
  using Field = Velmora::ResourceManager::Field;
  using NotifyParams = Velmora::ResourceManager::NotifyParams;
  using ProcessParams = Velmora::ResourceManager::ProcessParams;

  static constexpr int kMaxDefinitions = 32;
  static constexpr int kPoolSize = 128;
  static constexpr uint32_t kFieldMesh = 0x415D9568;  // "Mesh"

  struct Definition {
    void* asset = nullptr;
    uint32_t assetSize = 0;
    int32_t key = 0;
    CStaticMesh* mesh = nullptr;
  };

  ManagerImpl();
  ~ManagerImpl() override;

  // Refuses (debug print) a resource beyond the table.
  bool BeginResource(const Id& type, int id) override;
  void ProcessField(const Id& type, int id, const Field& field) override;
  void EndResource(const Id& type, int id) override;
  bool DoesAllocate() const override { return false; }
  void* Allocate(const Id&, int, int) override { return nullptr; }
  bool ProcessData(const Id&, int, const ProcessParams&) override { return true; }
  void Notify(const Id&, const NotifyParams&) override {}

  void SortAndBuildMeshes();
  CStaticMesh* FindMesh(int32_t key) const;
  // Every definition lets go of its mesh and is cleared.
  void FreeDefinitions();

  int GetNumDefinitions() const { return m_numDefinitions; }
  GameObjectFactory& GetPool() { return m_pool; }

 private:
  // One of the meshes no definition holds (there is one for each definition).
  CStaticMesh* FreeMeshSlot();

  Definition m_definitions[kMaxDefinitions];
  CStaticMesh m_meshes[kMaxDefinitions];  // the definitions' meshes, bound at PostInit
  int32_t m_numDefinitions = 0;
  GameObjectFactory m_pool;
};

extern ManagerImpl* g_pManager;

}  // namespace MeshActor
