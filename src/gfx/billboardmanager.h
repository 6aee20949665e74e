// Billboards: single camera-facing textured quads placed in the level (distant smoke, glows,
// painted backdrops), each drawn as a procedural particle system of one particle whose age stays
// fixed. Their types come from the level stream ("BillboardType"); placed "BillboardObject" level
// objects and smart-object actions make them, at most 128 in a level.
#pragma once

#include <cstdint>
#include <map>
#include <span>

#include "gfx/particledef.h"
#include "gfx/particlesystem.h"
#include "loading/resourcemanager/resourcemanager.h"
#include "scene/weakptr.h"
#include "system/dornal_alloc.h"
#include "system/dornal_list.h"

class CMatrix;
class TriggerObject;

// A procedural definition preset for one still particle that lives as long as its system.
class CBillboardDef : public CProcParticleDef {
 public:
  CBillboardDef();
  CProcParticleDef& GetProcParticleDef() { return *this; }
};

class CBillboardTypeHandler : public Velmora::ResourceManager::Handler {
 public:
  using Id = Velmora::ResourceManager::Id;
  using Field = Velmora::ResourceManager::Field;

  struct FieldAction {
    uint32_t id;
    void (*apply)(CBillboardDef& def, const Field& field);
  };
  // What each field of "BillboardType" does to the definition, by field id.
  static std::span<const FieldAction> Fields();
  // The fields the stream carries by id alone.
  static constexpr uint32_t kFieldIndexUVType = 0xF123A607;  // texture frame mode
  static constexpr uint32_t kFieldHorizCount = 0x1AE409C5;   // texture frames across
  static constexpr uint32_t kFieldVertCount = 0xFAF6BD9D;    // texture frames down
  static constexpr uint32_t kFieldUVAnimRate = 0xA211CE17;   // texture frame rate
  static constexpr uint32_t kFieldAxis = 0xA25D7871;         // facing axis by number

  // Registers itself for "BillboardType".
  CBillboardTypeHandler();

  // A default definition under the resource id; false (the definition already filed stays and
  // the resource's fields are skipped) when the id is taken.
  bool BeginResource(const Id& type, int id) override;
  // Fields of unknown id are skipped.
  void ProcessField(const Id& type, int id, const Field& field) override;
  // The definition takes the id and builds its texture.
  void EndResource(const Id& type, int id) override;
  void Notify(const Id& /*type*/, const Velmora::ResourceManager::NotifyParams& /*params*/) override {}
  bool DoesAllocate() const override { return false; }
  void* Allocate(const Id& /*type*/, int /*id*/, int /*size*/) override { return nullptr; }
  bool ProcessData(const Id& /*type*/, int /*id*/, const Velmora::ResourceManager::ProcessParams& /*params*/) override {
    return false;
  }

  // Null when no definition has the id.
  CBillboardDef* FindDef(unsigned id);
  void ClearDefs();
  int GetNumDefs() const { return int(m_defs.size()); }

 private:
  std::map<uint32_t, CBillboardDef> m_defs;  // nodes stay put: live systems point at their definition
  CBillboardDef* m_pCurrent = nullptr;
};

class CBillboard {
 public:
  CBillboard() = default;
  // A system that still exists is marked for destruction.
  ~CBillboard();
  CBillboard(const CBillboard&) = delete;
  CBillboard& operator=(const CBillboard&) = delete;

  // Makes the definition's system in the scene with its age frozen; false when the particle
  // manager refuses it.
  bool Init(CBillboardDef& def);
  // Null once the system has been destroyed.
  IParticleSystem* GetSceneNode() const { return m_system.Get(); }

 private:
  WeakPtr<IParticleSystem, SUBJECT_DESTROYED> m_system;
};

class CBillboardManager {
 public:
  static constexpr int kMaxBillboards = 128;

  // Program start: the type handler, made and registered once.
  static void InitClass();
  // Level load: a pool of 128 billboards (any left from a level never shut down are destroyed).
  static void Init();
  // Level restart: every billboard is destroyed; the types stay.
  static void Reset();
  // Level end: every billboard and every type goes, and the pool is freed.
  static void Shutdown();
  static CBillboardManager& GetSingleton();
  // Null before InitClass.
  static CBillboardTypeHandler* GetHandler();

  // A billboard of the type (the base-name CRC of its file) placed at the matrix. Null when the
  // type is not loaded or has no texture, the pool is full, or the particle manager refuses.
  CBillboard* CreateBillboard(unsigned defId, const CMatrix& placement);
  // Marks its system for destruction and frees its place; a billboard that is not live is
  // ignored (debug print).
  void DestroyBillboard(CBillboard& billboard);
  int GetNumBillboards() const { return int(m_billboards.size()); }

  // The property-class callback of "BillboardObject": a billboard at the object, of the type its
  // file property names. The object does not keep it.
  static void _HandleBillboardObjectProperty(TriggerObject* trigger);

 private:
  CBillboardManager() = default;

  dornal_std::static_allocator<dornal_std::list<CBillboard>::node> m_pool;
  dornal_std::list<CBillboard> m_billboards{m_pool};

  static CBillboardTypeHandler* spBillboardTypeHandler;
};
