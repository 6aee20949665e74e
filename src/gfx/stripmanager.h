// Strips: textured ribbons laid on the ground behind moving objects (tyre and track marks). Each
// set joins its cross-sections into quads, oldest first, and each cross-section fades out over
// its type's lifetime. Types come from the level's "StripType" resources; the cross-sections of
// all sets share one pool sized by the level data, and a set that reaches its own limit, or finds
// the pool empty, takes its oldest cross-section again.
#pragma once

#include <cstdint>
#include <vector>

#include "corelib/math_vector.h"
#include "gfxlib/drawshared.h"
#include "scene/rendernode.h"
#include "scene/scenenode.h"

namespace QelGL {
class TAR;
}

// A strip type: what one "StripType" resource gives.
struct CStripType {
  uint32_t m_typeId = 0;
  const void* m_textureAsset = nullptr;  // the image archive in the level's asset table
  uint32_t m_textureAssetId = 0;
  float m_width = 0.0f;  // what GetStripWidth reports
  float m_height = 0.0f;
  int32_t m_maxStrips = 64;  // cross-sections one set holds; below 1 a set holds one
  float m_lifetime = 0.0f;   // frames; 0 or less: cross-sections never expire
  QelGL::TAR* m_pTexture = nullptr;

  // The texture over the archive's first image, clamped; without one, a warning and none.
  void Finalize();
};

// One cross-section of the pool: two edge points, the cut flag that ends a ribbon, the frames of
// life left. While taken it is linked into its set's list; while free, `m_next` is the free list.
struct Strip {
  float m_a[3];
  float m_b[3];
  int32_t m_cut;
  float m_life;
  uint16_t m_prev;
  uint16_t m_next;
  uint16_t m_index;
};

// No entry: the list links are 16-bit indices, so the pool holds at most 65,535 entries.
inline constexpr uint16_t kNoStrip = 0xFFFF;
inline constexpr int kMaxStripPoolSize = 0xFFFF;

// The public face of a strip set: what vehicles call.
class CStripSet : public SceneNode, public CPseudoRenderNode {
 public:
  ~CStripSet() override;

  virtual void ClearStrips() = 0;
  // A new cross-section from edge points `a` and `b`; the normal and the flag are not kept.
  virtual void AddStrip(const CVector3& a, const CVector3& b, const CVector3& normal, bool flag) = 0;
  // Moves the newest cross-section, keeping its life; nothing after a cut; on an empty set, as
  // AddStrip.
  virtual void MoveLastStrip(const CVector3& a, const CVector3& b, const CVector3& normal, bool flag) = 0;
  // Ends the ribbon: the next cross-section starts a new one. Nothing on an empty set or after
  // a cut.
  virtual void CutStrip() = 0;
  // The type's width; 0 once the type is gone.
  virtual float GetStripWidth() const = 0;

  void BeginUpdate(float /*frames*/) override {}
  bool IsVisible(CDrawContext& /*context*/) const override { return true; }
  CStripSet* AsStripSet() override { return this; }
  void Draw(CDrawContext& /*context*/) override {}
  bool IsRenderNodeVisible(CDrawContext& /*context*/) const override { return true; }
};

class CStripSetPrivate : public CStripSet {
 public:
  CStripSetPrivate(int typeIndex, const CStripType& type);
  // Gives every cross-section back to the pool.
  ~CStripSetPrivate() override;

  void ClearStrips() override;
  void AddStrip(const CVector3& a, const CVector3& b, const CVector3& normal, bool flag) override;
  void MoveLastStrip(const CVector3& a, const CVector3& b, const CVector3& normal, bool flag) override;
  void CutStrip() override;
  float GetStripWidth() const override;

  // Ages every cross-section by `frames`; those with no life left go back to the pool.
  void BeginUpdate(float frames) override;
  // Files the set's command in the strip bin; none when the view has no command left.
  void Draw(CDrawContext& context) override;
  static void ExecuteDrawStatic(CDrawContext& context, void** data);
  // Runs of at most 16 quads between cuts, each vertex's alpha from its cross-section's life.
  void ExecuteDraw(CDrawContext& context);

  int GetNumStrips() const { return m_count; }
  // Pool indices of the oldest and newest cross-sections; kNoStrip when empty.
  uint16_t GetOldest() const { return m_oldest; }
  uint16_t GetNewest() const { return m_newest; }
  float GetLifetime() const { return m_lifetime; }
  // Null once the level's types are gone.
  const CStripType* GetType() const;
  QelGL::DrawTexturedShared& GetDrawer() { return m_drawer; }

  // The pool this set's entries came from is gone: the entries are dropped, not given back.
  void ForgetStrips();
  void ForgetType() { m_typeIndex = -1; }

 private:
  // The newest entry after taking one: a new pool entry below the limit, else the oldest moved
  // to the newest place; null for an empty set when the pool is empty.
  Strip* AcquireStrip();
  void Append(uint16_t index);
  void Unlink(uint16_t index);
  void MoveOldestToNewest();
  const Strip* Newest() const;

  uint16_t m_oldest = kNoStrip;
  uint16_t m_newest = kNoStrip;
  int m_count = 0;
  int m_typeIndex;
  int32_t m_maxStrips;
  float m_lifetime;
  QelGL::DrawTexturedShared m_drawer;
};

class CStripManager {
 public:
  virtual ~CStripManager() = default;
  // Level load: the pool of cross-sections, sized by the level data.
  virtual void Init() = 0;
  // A new set of the first type with that id, in the scene; null when no type has the id.
  virtual CStripSet* AllocateStripSet(unsigned typeId) = 0;
  // Destroys a set this manager made; null and anything else are ignored.
  virtual void FreeStripSet(CStripSet* set) = 0;

  // Program start: the manager and the "StripType" handler, once.
  static void InitClass();
  // Made on first use.
  static CStripManager& GetSingleton();
  // Level end: the pool and the types go (sets still out keep nothing); the manager stays.
  static void Shutdown();

  // Sets made and not yet freed.
  int GetNumInUse() const;
};

class StripHandlerPrivate;

class CStripManagerPrivate : public CStripManager {
 public:
  static CStripManagerPrivate* Get() { return m_pSingleton; }

  void Init() override;
  CStripSet* AllocateStripSet(unsigned typeId) override;
  void FreeStripSet(CStripSet* set) override;
  void ShutdownLevel();

  // The free list's head index, -1 when the pool is empty.
  int AllocateStrip();
  // Pushes the entry back as the free list's head; an index outside the pool is ignored.
  void FreeStrip(int index);
  // Null for an index outside the pool.
  Strip* GetStrip(int index);
  int GetPoolSize() const { return m_poolSize; }
  int GetNumFreeStrips() const;

  // Appends a default type; its index.
  int AddType();
  CStripType* GetType(int index);
  int GetNumTypes() const { return int(m_types.size()); }
  int GetNumSets() const { return int(m_sets.size()); }
  void ForgetSet(const CStripSetPrivate* set);

  static Strip* m_StripPool;
  static StripHandlerPrivate* m_pStripHandler;
  static CStripManagerPrivate* m_pSingleton;

 private:
  friend class CStripManager;
  CStripManagerPrivate() = default;
  void FreePool();

  uint16_t m_freeHead = kNoStrip;
  std::vector<CStripType> m_types;
  int m_poolSize = 0;
  std::vector<CStripSetPrivate*> m_sets;
};
