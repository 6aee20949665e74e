#pragma once
// The static-object factory: each "StaticObjectType" resource of a level's stream becomes one
// StaticObjectDef (meshes, flags, pickup words, thrown-object values, aim, collision and motion
// data); the factory turns a definition's CRC-32 name into a prop or thrown object from its pool,
// falling back on the player's and the enemies' weapon definitions for weapon props, and fills in
// the pickup description of collectable props.

#include <cstdint>

#include "loading/resourcemanager/resourcemanager.h"
#include "object/anystaticmesh.h"
#include "object/gameobjectfactory.h"

struct PickupInfo;
class BSObject;
class CStaticMesh;
class CStaticObject;
class CThrownObject;
class MotionData;
namespace ResourceManager {
struct PlayerWeaponDefStruct;
}

class StaticObjectFactory {
 public:
  // The creation kinds callers name; the factory does not read them (the definition decides).
  enum EKind : int { KIND_DUMP = 0, KIND_THROWN = 2, KIND_MECHANIC = 3 };
  // Definition flag: the object is a thrown object.
  static constexpr int32_t kFlagThrown = 4;
  // The most mesh fields one definition keeps; further ones are ignored (debug print).
  static constexpr int kMaxMeshAssets = 8;

  // The definition's words; copyable, so that the definitions can be sorted before their meshes
  // are built.
  struct StaticObjectWords {
    int32_t m_nameCrc = 0;  // w0, the sort and search key
    uint32_t m_typeId = 0;  // w1
    int32_t m_word2 = 0;
    void* m_meshAssets[kMaxMeshAssets] = {};  // w3-w10, in arrival order; only the first is used
    uint32_t m_meshAssetSizes[kMaxMeshAssets] = {};
    int32_t m_flags = 0;  // w11
    int32_t m_noLighting = 0;
    int32_t m_noFog = 0;
    uint32_t m_dumpTypeName = 0;    // w14
    int32_t m_pickupType = 0;       // w15
    int32_t m_pickupWords[6] = {};  // w16-w21
    uint32_t m_thrownType = 0;      // w22
    float m_thrownFloats[3] = {};   // w23, w24, w25
    int32_t m_recycled = 0;         // w26
    float m_thrownInteger = 0.0f;   // w27, the lifetime in frames
    float m_thrownFloat28 = 0.0f;
    int32_t m_aimFlag = 0;  // w29
    float m_aimValue = 0.0f;
    int32_t m_collision[2] = {};  // w31, w32
    int32_t m_meshKind = 0;       // w33: 0 or 1 build a static mesh from the first asset
    int32_t m_dumpType = 0;       // w63, from w14
    MotionData* m_pMotionData = nullptr;
    void* m_pCollisionAsset = nullptr;  // w65
    float m_thrownFloat66 = 0.0f;
  };

  struct StaticObjectDef : StaticObjectWords {
    CAnyStaticMesh m_mesh;  // built from the first mesh asset at Init
  };

  class StaticObjectHandler : public Velmora::ResourceManager::Handler {
   public:
    using Id = Velmora::ResourceManager::Id;
    using Field = Velmora::ResourceManager::Field;

    ~StaticObjectHandler() override;
    // Makes room for the announced count, every mesh holder empty (frees an earlier array).
    void Notify(const Id& type, const Velmora::ResourceManager::NotifyParams& params) override;
    // A resource beyond the announced count is refused (debug print) and skipped whole.
    bool BeginResource(const Id& type, int id) override;
    // Unknown fields are skipped silently.
    void ProcessField(const Id& type, int id, const Field& field) override;
    void EndResource(const Id& type, int id) override;
    bool DoesAllocate() const override { return false; }

    // Sorts the definitions by name CRC (signed), builds their meshes and dump types.
    void Init();
    // Destroys every mesh, frees the array and empties the handler.
    void Shutdown();
    // Binary search; null (debug print) for a miss.
    StaticObjectDef* GetStaticObjectDef(int crc) const;
    int GetNumDefinitions() const { return m_current; }

   private:
    StaticObjectDef* Current() const { return m_current < m_count ? &m_pDefs[m_current] : nullptr; }

    int m_meshAssetCount = 0;
    StaticObjectDef* m_pDefs = nullptr;
    int m_count = 0;
    int m_current = 0;
  };

  // Creates the handler once and registers it for "StaticObjectType".
  static void InitClass();
  // The handler's Init, then the pools: "RecycledThrownObjects" (the common data's count,
  // recycled past 0.8), "StaticObjects" and "ThrownObjects" (the level data's counts).
  static void Init();
  // Empties the three pools (a level restart); the definitions stay.
  static void Reset();
  // Frees the definitions and the three pools (the level's end).
  static void Shutdown();

  static GameObjectFactory m_StaticObjectFactory;
  static GameObjectFactory m_ThrownObjectFactory;
  static GameObjectFactory m_RecycledThrownObjectFactory;

  // CreateStaticObject; the second and third arguments are not read.
  static CStaticObject* AllocateStaticObject(int crc, int, int, PickupInfo* pickup, BSObject* script, int flags);
  // A prop or thrown object of a static-object definition (flags < 0: the definition's own),
  // else a weapon prop of a player or enemy weapon definition; `pickup` is filled when given.
  // Null for an unknown name or a full pool.
  static CStaticObject* CreateStaticObject(int crc, int, PickupInfo* pickup, BSObject* script, int flags);
  // From "StaticObjects"; when full, the oldest dump object is destroyed and one more try made.
  static CStaticObject* CreateStaticObject(StaticObjectDef* def);
  // From the recycled or the plain thrown-object pool, with the definition's thrown values.
  static CThrownObject* CreateThrownObject(StaticObjectDef* def);
  static void FillOutStaticObjectFromDef(CStaticObject* object, StaticObjectDef* def);
  static void FillOutStaticObjectFromWeaponDef(CStaticObject* object, CStaticMesh* mesh);
  static void FillOutPickupInfoFromDef(PickupInfo* pickup, const StaticObjectDef* def);
  static void FillOutPickupInfoFromDef(PickupInfo* pickup, const ResourceManager::PlayerWeaponDefStruct* def);
  // The definition's pickup type; 0 without a definition.
  static int GetPickupTypeFromDef(int crc);
  // The dump type of a static-object definition, else of a player weapon definition, else 0.
  static int GetDumpTypeFromStaticObjectDef(int crc);
  static StaticObjectDef* FindStaticObjectDef(int crc);
  // Null does nothing.
  static void DeallocateStaticObject(CStaticObject* object);
  // Motion data over the block (null for none), then the virtual-memory pages stored back.
  static MotionData* InitRawMotionData(char* data, uint32_t size);
  // The dump type of a dump type name (0 for a name not in the table).
  static int DeterminePickupType(unsigned crc);
  static StaticObjectHandler* GetHandler();
};
