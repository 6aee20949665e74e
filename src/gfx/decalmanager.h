// Bullet holes and marks on world surfaces: decal types from the level's "DecalType" resources, a
// fixed pool of 100 decals handed out to the types' sets, and the manager that places a decal at
// a bullet's contact and draws every set in one command of the decal bin. Once all 100 are out,
// the oldest decal of the fullest set is placed again; decals never fade.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gfxlib/drawshared.h"
#include "gfxlib/tar.h"
#include "scene/rendernode.h"
#include "scene/scenenode.h"

class CCollision;
struct SClsnContact;

// One pooled decal: four world-space corners in the order P, S, Q, R, its variant's texture
// rectangle and the next newer decal of its set.
struct Decal_t {
  float m_corners[4][3];
  float m_s0, m_t0, m_s1, m_t1;
  Decal_t* m_next;
};

inline constexpr int kDecalPoolSize = 100;

// Hands out the pool's entries in order.
class DecalAllocator {
 public:
  // Null once all 100 are out.
  Decal_t* GetDecal();
  void Reset() { m_count = 0; }
  int GetCount() const { return m_count; }

  static Decal_t s_pool[kDecalPoolSize];

 private:
  int m_count = 0;
};

// One decal type and its decals, oldest first.
struct DecalSet {
  uint32_t m_typeId = 0;
  const void* m_textureAsset = nullptr;  // the type's image archive, when the stream had it
  uint32_t m_textureAssetId = 0;
  float m_width = 1.0f;  // half extents before scaling
  float m_height = 1.0f;
  float m_minVariance = 1.0f;
  float m_maxVariance = 1.0f;
  float m_maxRotation = 0.0f;  // degrees while loading, radians once finalised
  float m_horizCount = 1.0f;   // the texture is a grid of variants
  float m_vertCount = 1.0f;
  Decal_t* m_oldest = nullptr;
  Decal_t* m_newest = nullptr;
  uint32_t m_count = 0;
  std::unique_ptr<QelGL::TAR> m_texture;  // from the archive's first image; null without one

  // Rotation to radians and the texture; a missing texture is warned about.
  void Finalize();
  void AddNew(Decal_t* decal);
  // Null when the set is empty.
  Decal_t* KillOldest();
  void Clear();
};

// The public face: what the game calls.
class CDecalManager : public SceneNode, public CPseudoRenderNode {
 public:
  // Registers the "DecalType" handler once.
  static void InitClass();
  // Level load: makes the manager when there is none.
  static void Init();
  // Made on first use.
  static CDecalManager* GetSingleton();
  // A decal at the collision's first contact, of the type the struck surface names; nothing
  // without a manager, a contact, or a loaded type. `flip` turns the decal to face the other way.
  static void AddBulletDecal(const CCollision& collision, bool flip);
  // Empties every set and starts the pool over.
  static void ClearDecals();
  // Level restart: the decals go, the sets stay and the manager enters the scene again.
  static void Reset();
  // Level end: the manager, its sets and their textures go.
  static void Shutdown();

  CDecalManager* AsDecalManager() override { return this; }
  bool IsVisible(CDrawContext& /*context*/) const override { return true; }
  bool IsRenderNodeVisible(CDrawContext& /*context*/) const override { return true; }
};

class CDecalManagerPrivate : public CDecalManager {
 public:
  static CDecalManagerPrivate* Get() { return s_pSingleton; }
  static DecalAllocator m_DecalAllocator;

  ~CDecalManagerPrivate() override;

  // Files the one command of the decal bin; none when the view has no command left.
  void Draw(CDrawContext& context) override;
  // Draws every set with a texture as one quad list.
  static void ExecuteDraw(CDrawContext& context, void** data);

  // A decal of the type at the contact; false when the type is not loaded.
  bool AddDecal(uint32_t typeId, const SClsnContact& contact, bool flip);
  // Appends a set with the defaults; its index.
  int AddSet();
  void ClearDecals();

  int GetNumSets() const { return int(m_sets.size()); }
  DecalSet* GetSet(int i) { return i >= 0 && i < GetNumSets() ? &m_sets[size_t(i)] : nullptr; }
  uint32_t GetLiveCount() const { return m_liveCount; }
  QelGL::DrawTexturedShared& GetDrawer() { return m_drawer; }

 private:
  friend class CDecalManager;
  CDecalManagerPrivate() = default;
  static CDecalManagerPrivate* Create();
  void OnInit();
  Decal_t* AcquireDecal(uint32_t typeId, DecalSet*& set);
  static void InitDecalFromCollision(Decal_t& decal, const DecalSet& set, const SClsnContact& contact, bool flip);

  static CDecalManagerPrivate* s_pSingleton;

  uint32_t m_liveCount = 0;
  std::vector<DecalSet> m_sets;
  QelGL::DrawTexturedShared m_drawer;
};
