/*
 * Draws ribbons, each a chain of cross-sections with two end points, which fade and expire when
 * their type has a lifetime. StripHandlerPrivate turns resources into types, Init allocates one
 * pool of entries for the level, and AllocateStripSet makes a set of a type and adds it to the
 * scene. Sets take entries from the pool's free list and link them oldest to newest by 16-bit
 * index; an entry must be in the free list or in one set, not both. BeginUpdate ages the chain,
 * Draw queues a command, and ExecuteDraw later builds the triangles.
 */
#include "gfx/stripmanager.h"

#include <algorithm>
#include <new>

#include "corelib/sysprint.h"
#include "display/alloclabel.h"
#include "display/drawcontext.h"
#include "display/screen.h"
#include "gamerecords/level.h"
#include "gamerecords/leveldata.h"
#include "gfx/archiveimage.h"
#include "gfxlib/profile.h"
#include "gfxlib/tar.h"
#include "loading/resourcemanager/defaulttype.h"
#include "loading/resourcemanager/resourcemanager.h"
#include "scene/scene.h"

Strip* CStripManagerPrivate::m_StripPool = nullptr;
StripHandlerPrivate* CStripManagerPrivate::m_pStripHandler = nullptr;
CStripManagerPrivate* CStripManagerPrivate::m_pSingleton = nullptr;

namespace {

using Field = Velmora::ResourceManager::Field;
using Id = Velmora::ResourceManager::Id;

constexpr const char* kStripLabel = "gfx/strip";
// A run is sent once it holds this many quads (64 vertices, inside the drawer's buffer).
constexpr int kMaxRunSegments = 16;
constexpr unsigned kStripGrey = 0x80808000;  // red, green, blue 128; alpha below
// Cross-sections of a type that never expires have no fraction of life to show.
constexpr unsigned kTimelessAlpha = 128;

void SetTypeId(CStripType& t, const Field& f) { t.m_typeId = uint32_t(f.GetInt32(0)); }
void SetTexture(CStripType& t, const Field& f) {
  t.m_textureAssetId = f.GetCRC(0);
  t.m_textureAsset = Loading::ResourceManager::DefaultType::FindAsset(f);
}
void SetWidth(CStripType& t, const Field& f) { t.m_width = f.GetFloat32(0); }
void SetHeight(CStripType& t, const Field& f) { t.m_height = f.GetFloat32(0); }
void SetMaxStrips(CStripType& t, const Field& f) { t.m_maxStrips = f.GetInt32(0); }
// Converts seconds to ticks because m_life counts down by frames in BeginUpdate: 2 seconds at 60
// ticks per second is stored as 120.
void SetLifetime(CStripType& t, const Field& f) { t.m_lifetime = f.GetFloat32(0) * CScreen::m_sTickPerSecond; }

struct StripField {
  uint32_t id;
  void (*apply)(CStripType& type, const Field& field);
};

constexpr StripField kStripFields[] = {
    {0xE9915EB8, SetTypeId},     // ObjectType
    {0x2F424725, SetTexture},    // strip
    {0x8C1A452F, SetWidth},      // width
    {0xF54DE50F, SetHeight},     // height
    {0x6EA8B1AA, SetMaxStrips},  // maxStrips
    {0x3DE73088, SetLifetime},   // lifetime (seconds)
};

void SetPoint(float (&p)[3], const CVector3& v) {
  p[0] = v.x;
  p[1] = v.y;
  p[2] = v.z;
}

// Cross-sections hold world positions.
constexpr MATRIX4 kIdentityModelMatrix = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

unsigned StripAlpha(const Strip& s, float lifetime) {
  if (lifetime <= 0.0f) return kTimelessAlpha;
  // Full life gives 128 and half life 64; the clamp keeps a negative life, or one beyond the
  // lifetime, inside a byte before the value joins the colour.
  const float scaled = std::clamp(s.m_life / lifetime * 128.0f, 0.0f, 255.0f);
  return unsigned(int(scaled)) & 0xFF;
}

}  // namespace

// Fills the type the current "StripType" resource makes.
class StripHandlerPrivate : public Velmora::ResourceManager::Handler {
 public:
  bool BeginResource(const Id& /*type*/, int /*id*/) override {
    CStripManager::GetSingleton();
    CStripManagerPrivate* manager = CStripManagerPrivate::Get();
    m_type = manager ? manager->AddType() : -1;
    return m_type >= 0;
  }
  void ProcessField(const Id& /*type*/, int /*id*/, const Field& field) override {
    CStripType* type = Current();
    if (!type) return;
    const uint32_t fieldId = field.GetID();
    for (const StripField& f : kStripFields) {
      if (f.id == fieldId) {
        f.apply(*type, field);
        return;
      }
    }
    SysPrintMsg("WARNING: Unknown field in Strip field id is %d\n", int(fieldId));
  }
  void EndResource(const Id& /*type*/, int /*id*/) override {
    if (CStripType* type = Current()) type->Finalize();
    // From here until the next BeginResource, GetType receives -1 and Current returns null, so a
    // stray field cannot alter a finished type.
    m_type = -1;
  }
  bool DoesAllocate() const override { return false; }
  void* Allocate(const Id& /*type*/, int /*id*/, int /*size*/) override { return nullptr; }
  bool ProcessData(const Id& /*type*/, int /*id*/, const Velmora::ResourceManager::ProcessParams& /*params*/) override {
    return false;
  }

 private:
  CStripType* Current() const {
    CStripManagerPrivate* manager = CStripManagerPrivate::Get();
    return manager ? manager->GetType(m_type) : nullptr;
  }
  // An index: the type array may grow while the resource is filled.
  int m_type = -1;
};

// ---- Types.

void CStripType::Finalize() {
  const SHAPE* image = m_textureAsset ? GCRenderUtil::AssetImage(m_textureAssetId, 0) : nullptr;
  if (!image) {
    SysPrintMsg("WARNING: Cannot find strip texture!\n");
    m_pTexture = nullptr;
    return;
  }
  display::ScopedAllocLabel label(kStripLabel);
  m_pTexture = new QelGL::TAR(image);
  m_pTexture->SetClampMode(QelGL::CM_CLAMP);
}

// ---- The public faces.

CStripSet::~CStripSet() {
  // Runs after the private destructor has given back the strips. Leaving the scene here keeps it
  // from updating or drawing a deleted node; the test covers a set that was already taken out.
  if (CScene::IsNodeInScene(static_cast<SceneNode&>(*this))) CScene::Remove(static_cast<SceneNode&>(*this));
}

void CStripManager::InitClass() {
  GetSingleton();
  if (CStripManagerPrivate::m_pStripHandler) return;
  display::ScopedAllocLabel label(kStripLabel);
  CStripManagerPrivate::m_pStripHandler = new StripHandlerPrivate;
  Velmora::ResourceManager::Register(*CStripManagerPrivate::m_pStripHandler, Id("StripType"));
}

CStripManager& CStripManager::GetSingleton() {
  if (!CStripManagerPrivate::m_pSingleton) {
    display::ScopedAllocLabel label(kStripLabel);
    CStripManagerPrivate::m_pSingleton = new CStripManagerPrivate;
  }
  return *CStripManagerPrivate::m_pSingleton;
}

void CStripManager::Shutdown() {
  if (CStripManagerPrivate* manager = CStripManagerPrivate::Get()) manager->ShutdownLevel();
}

int CStripManager::GetNumInUse() const { return static_cast<const CStripManagerPrivate*>(this)->GetNumSets(); }

// ---- The manager.

void CStripManagerPrivate::Init() {
  FreePool();
  const Level::LevelSpecificData* data = Level::GetLevelData();
  int size = data ? data->m_stripPoolSize : 0;
  if (size < 0) size = 0;
  if (size > kMaxStripPoolSize) {
    SysPrintMsg("CStripManager: a pool of %d strips is more than 16-bit links reach; %d kept\n", size,
                kMaxStripPoolSize);
    size = kMaxStripPoolSize;
  }
  if (size == 0) return;
  display::ScopedAllocLabel label(kStripLabel);
  m_StripPool = new (std::nothrow) Strip[size_t(size)];
  if (!m_StripPool) {
    SysPrintMsg("CStripManager: no memory for %d strips\n", size);
    return;
  }
  m_poolSize = size;
  for (int i = 0; i < size; ++i) {
    Strip& s = m_StripPool[i];
    s = Strip{};
    s.m_index = uint16_t(i);
    s.m_prev = kNoStrip;
    s.m_next = i + 1 < size ? uint16_t(i + 1) : kNoStrip;
  }
  m_freeHead = 0;
}

void CStripManagerPrivate::FreePool() {
  // Sets still out hold indices into this pool: they let go of them first.
  for (CStripSetPrivate* set : m_sets) set->ForgetStrips();
  delete[] m_StripPool;
  m_StripPool = nullptr;
  m_poolSize = 0;
  m_freeHead = kNoStrip;
}

void CStripManagerPrivate::ShutdownLevel() {
  FreePool();
  // Sets store an index into m_types, and the next level fills that array from 0 again, so a kept
  // index could pick an unrelated type.
  for (CStripSetPrivate* set : m_sets) set->ForgetType();
  for (CStripType& type : m_types) delete type.m_pTexture;
  m_types.clear();
}

CStripSet* CStripManagerPrivate::AllocateStripSet(unsigned typeId) {
  for (int i = 0; i < GetNumTypes(); ++i) {
    if (m_types[size_t(i)].m_typeId != typeId) continue;
    display::ScopedAllocLabel label(kStripLabel);
    auto* set = new (std::nothrow) CStripSetPrivate(i, m_types[size_t(i)]);
    if (!set) return nullptr;
    m_sets.push_back(set);
    CScene::Add(static_cast<SceneNode&>(*set), nullptr);
    return set;
  }
  return nullptr;
}

void CStripManagerPrivate::FreeStripSet(CStripSet* set) {
  if (!set) return;
  const bool own = std::any_of(m_sets.begin(), m_sets.end(),
                               [set](const CStripSetPrivate* s) { return static_cast<const CStripSet*>(s) == set; });
  if (!own) {
    SysPrintMsg("CStripManager: a set it did not make was not freed\n");
    return;
  }
  delete set;
}

void CStripManagerPrivate::ForgetSet(const CStripSetPrivate* set) { std::erase(m_sets, set); }

// Pops the head of the free list, or gives -1 when it is empty. The entry still carries its old
// links and contents until Append and the caller overwrite them.
int CStripManagerPrivate::AllocateStrip() {
  if (m_freeHead == kNoStrip || !m_StripPool) return -1;
  const int index = m_freeHead;
  m_freeHead = m_StripPool[index].m_next;
  return index;
}

// Pushes the entry on the front of the free list, so the last one freed is the next one handed
// out. Unlink it from its set first: the push overwrites m_next, and the set's chain would then
// run on into free entries.
void CStripManagerPrivate::FreeStrip(int index) {
  Strip* s = GetStrip(index);
  if (!s) return;
  s->m_next = m_freeHead;
  s->m_prev = kNoStrip;
  s->m_index = uint16_t(index);
  m_freeHead = uint16_t(index);
}

Strip* CStripManagerPrivate::GetStrip(int index) {
  return m_StripPool && index >= 0 && index < m_poolSize ? &m_StripPool[index] : nullptr;
}

int CStripManagerPrivate::GetNumFreeStrips() const {
  int n = 0;
  for (uint16_t i = m_freeHead; i != kNoStrip && n <= m_poolSize; i = m_StripPool[i].m_next) ++n;
  return n;
}

int CStripManagerPrivate::AddType() {
  // Capacity doubles, 1, 2, 4, 8, and each growth moves the types, so a pointer from GetType must
  // not be held across AddType; the index stays good.
  if (m_types.size() == m_types.capacity()) m_types.reserve(m_types.empty() ? 1 : m_types.capacity() * 2);
  m_types.emplace_back();
  return GetNumTypes() - 1;
}

CStripType* CStripManagerPrivate::GetType(int index) {
  return index >= 0 && index < GetNumTypes() ? &m_types[size_t(index)] : nullptr;
}

// ---- The sets.

CStripSetPrivate::CStripSetPrivate(int typeIndex, const CStripType& type)
    : m_typeIndex(typeIndex), m_maxStrips(type.m_maxStrips), m_lifetime(type.m_lifetime) {
  // Strips are hidden by nearer geometry but write no depth themselves, so overlapping translucent
  // strips do not cut one another off. The alpha test drops pixels whose alpha is 0.
  QelGL::GeoPrimState& state = m_drawer.GetState();
  state.SetTransparencyMethod(QelGL::TM_ALPHA);
  state.SetAlphaBlendMode(QelGL::ABM_BLEND);
  state.SetDepthTestMethod(QelGL::DTM_LEQUAL);
  state.SetAlphaTestEnable(true);
  state.SetAlphaTestMethod(QelGL::ATM_GREATER);
  state.SetAlphaCompareValue(0);
  state.SetZWritesEnable(false);
}

CStripSetPrivate::~CStripSetPrivate() {
  ClearStrips();
  if (CStripManagerPrivate* manager = CStripManagerPrivate::Get()) manager->ForgetSet(this);
}

const CStripType* CStripSetPrivate::GetType() const {
  CStripManagerPrivate* manager = CStripManagerPrivate::Get();
  return manager ? manager->GetType(m_typeIndex) : nullptr;
}

float CStripSetPrivate::GetStripWidth() const {
  const CStripType* type = GetType();
  return type ? type->m_width : 0.0f;
}

const Strip* CStripSetPrivate::Newest() const {
  CStripManagerPrivate* manager = CStripManagerPrivate::Get();
  return manager ? manager->GetStrip(m_newest) : nullptr;
}

void CStripSetPrivate::Append(uint16_t index) {
  Strip& s = *CStripManagerPrivate::Get()->GetStrip(index);
  s.m_prev = m_newest;
  s.m_next = kNoStrip;
  if (m_newest != kNoStrip) {
    CStripManagerPrivate::Get()->GetStrip(m_newest)->m_next = index;
  } else {
    m_oldest = index;
  }
  m_newest = index;
}

// Joins the two neighbours to each other, or moves the set's end when there is no neighbour.
// m_count is untouched, which suits MoveOldestToNewest; callers that free the entry adjust it
// themselves.
void CStripSetPrivate::Unlink(uint16_t index) {
  CStripManagerPrivate& manager = *CStripManagerPrivate::Get();
  Strip& s = *manager.GetStrip(index);
  if (s.m_prev != kNoStrip) {
    manager.GetStrip(s.m_prev)->m_next = s.m_next;
  } else {
    m_oldest = s.m_next;
  }
  if (s.m_next != kNoStrip) {
    manager.GetStrip(s.m_next)->m_prev = s.m_prev;
  } else {
    m_newest = s.m_prev;
  }
  s.m_prev = s.m_next = kNoStrip;
}

void CStripSetPrivate::MoveOldestToNewest() {
  if (m_oldest == m_newest) return;
  const uint16_t oldest = m_oldest;
  Unlink(oldest);
  Append(oldest);
}

// Yields an entry linked as the newest: from the pool while the set is under its limit, otherwise
// by recycling its own oldest. With a limit of 3 and entries 5, 6, 7, the next call turns the
// chain into 6, 7, 5 and the count stays 3. An empty pool also leads to recycling, and a set with
// no entry to recycle gets null. Old contents remain, so the caller must set m_cut and m_life.
Strip* CStripSetPrivate::AcquireStrip() {
  CStripManagerPrivate* manager = CStripManagerPrivate::Get();
  if (!manager) return nullptr;
  // A limit below 1 would have the set take from an empty list.
  const int limit = std::max(1, int(m_maxStrips));
  if (m_count >= limit) {
    MoveOldestToNewest();
  } else if (const int index = manager->AllocateStrip(); index >= 0) {
    Append(uint16_t(index));
    ++m_count;
  } else if (m_count == 0) {
    return nullptr;
  } else {
    MoveOldestToNewest();
  }
  return manager->GetStrip(m_newest);
}

void CStripSetPrivate::AddStrip(const CVector3& a, const CVector3& b, const CVector3& /*normal*/, bool /*flag*/) {
  Strip* s = AcquireStrip();
  if (!s) return;
  s->m_cut = 0;
  s->m_life = m_lifetime;
  SetPoint(s->m_a, a);
  SetPoint(s->m_b, b);
}

void CStripSetPrivate::MoveLastStrip(const CVector3& a, const CVector3& b, const CVector3& normal, bool flag) {
  if (m_count == 0) {
    AddStrip(a, b, normal, flag);
    return;
  }
  auto* newest = const_cast<Strip*>(Newest());
  // A moved cross-section keeps its m_life, so it goes on ageing from when it was added. After a
  // cut there is nothing to move until AddStrip starts a new run.
  if (!newest || newest->m_cut) return;
  SetPoint(newest->m_a, a);
  SetPoint(newest->m_b, b);
}

void CStripSetPrivate::CutStrip() {
  const Strip* newest = Newest();
  // A cut at the start of the chain or straight after another would separate nothing and waste an
  // entry, so it is skipped.
  if (m_count == 0 || !newest || newest->m_cut) return;
  Strip* s = AcquireStrip();
  if (!s) return;
  // The end points stay stale; ExecuteDraw never reads them, as it skips every pair that includes
  // a cut.
  s->m_cut = 1;
  s->m_life = m_lifetime;
}

void CStripSetPrivate::ClearStrips() {
  CStripManagerPrivate* manager = CStripManagerPrivate::Get();
  while (manager && m_oldest != kNoStrip) {
    const uint16_t oldest = m_oldest;
    Unlink(oldest);
    manager->FreeStrip(oldest);
  }
  ForgetStrips();
}

// Drops the chain without returning entries, as FreePool needs when the whole pool is about to go;
// elsewhere entries must be freed first or they are lost to the pool.
void CStripSetPrivate::ForgetStrips() {
  m_oldest = m_newest = kNoStrip;
  m_count = 0;
}

void CStripSetPrivate::BeginUpdate(float frames) {
  SceneNode::BeginUpdate(frames);
  CStripManagerPrivate* manager = CStripManagerPrivate::Get();
  if (m_lifetime <= 0.0f || !manager) return;
  for (uint16_t i = m_oldest; i != kNoStrip;) {
    Strip* strip = manager->GetStrip(i);
    if (!strip) break;
    Strip& s = *strip;
    // Saved now because Unlink and FreeStrip overwrite m_next, and the walk would otherwise run on
    // into the free list.
    const uint16_t next = s.m_next;
    s.m_life -= frames;
    // Written as a negation so that a NaN life also expires.
    if (!(s.m_life > 0.0f)) {
      Unlink(i);
      manager->FreeStrip(i);
      --m_count;
    }
    i = next;
  }
}

void CStripSetPrivate::Draw(CDrawContext& context) {
  QPROFILE("CStripSetPrivate draw");
  CDrawContext::DrawCommandElement* command = context.AllocateEmptyDrawCommand();
  if (!command) {
    ReportNoFreeCommand("CStripSetPrivate");
    return;
  }
  command->m_execute = ExecuteDrawStatic;
  // The command holds a bare pointer, so the set must still exist when the command runs.
  command->m_data[0] = this;
  command->m_sortKey = 0.0f;
  command->m_sortKey2 = 0.0f;
  context.AddPreAllocatedCommand(RENDERBIN_STRIPS, command);
}

void CStripSetPrivate::ExecuteDrawStatic(CDrawContext& context, void** data) {
  if (auto* set = static_cast<CStripSetPrivate*>(data[0])) set->ExecuteDraw(context);
}

void CStripSetPrivate::ExecuteDraw(CDrawContext& /*context*/) {
  QPROFILE("Strips");
  const CStripType* type = GetType();
  CStripManagerPrivate* manager = CStripManagerPrivate::Get();
  if (m_count < 2 || !type || !type->m_pTexture || !manager) return;
  m_drawer.SetTexture(type->m_pTexture);
  m_drawer.SetModelMatrix(kIdentityModelMatrix);
  m_drawer.SetPrimitiveType(QelGL::PT_TRIANGLESTRIP);
  int segments = 0;
  // Stopping at m_newest means older always has a successor, so m_next is a real index in the
  // body.
  for (uint16_t i = m_oldest; i != m_newest;) {
    const Strip& older = *manager->GetStrip(i);
    const Strip& newer = *manager->GetStrip(older.m_next);
    i = older.m_next;
    // For A, B, cut, C, D the pairs A-B and C-D are drawn, while the two pairs touching the cut
    // just end the run, which leaves a gap between B and C.
    if (older.m_cut || newer.m_cut) {
      m_drawer.End();
      segments = 0;
      continue;
    }
    if (++segments > kMaxRunSegments) {
      m_drawer.End();
      segments = 1;
    }
    const unsigned olderColour = kStripGrey | StripAlpha(older, m_lifetime);
    const unsigned newerColour = kStripGrey | StripAlpha(newer, m_lifetime);
    // Each quad sends all four corners, repeating the last two of the quad before it in the run;
    // in a strip the repeats form triangles of no area, so the quads stay joined. The second
    // texture coordinate runs from 1 at the older end to 0 at the newer, one whole image per quad.
    m_drawer.AddVertex(older.m_a[0], older.m_a[1], older.m_a[2], 1.0f, 1.0f, olderColour);
    m_drawer.AddVertex(older.m_b[0], older.m_b[1], older.m_b[2], 0.0f, 1.0f, olderColour);
    m_drawer.AddVertex(newer.m_a[0], newer.m_a[1], newer.m_a[2], 1.0f, 0.0f, newerColour);
    m_drawer.AddVertex(newer.m_b[0], newer.m_b[1], newer.m_b[2], 0.0f, 0.0f, newerColour);
  }
  m_drawer.End();
}
