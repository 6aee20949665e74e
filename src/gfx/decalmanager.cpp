/*
 * Places textured marks where bullets strike and draws them as world-space quads. The resource
 * handler fills one set per decal type during loading. AddBulletDecal later turns the struck
 * surface into a type id, and the matching set links in a decal from the shared pool, whose
 * corners are then fixed in world space. Draw only files a command; ExecuteDraw walks the sets'
 * lists when that command runs. Sets own their textures but not their decals, so emptying the sets
 * and resetting the pool must go together.
 */
#include "gfx/decalmanager.h"

#include <cmath>
#include <cstring>
#include <new>

#include "compartment/compartment.h"
#include "compartment/worldobject.h"
#include "corelib/random.h"
#include "corelib/sysprint.h"
#include "display/alloclabel.h"
#include "display/drawcontext.h"
#include "gfx/archiveimage.h"
#include "gfx/drawconstants_local.h"
#include "gfx/vecmath.h"
#include "gfxlib/device.h"
#include "gfxlib/geoprimstate.h"
#include "gfxlib/globalmatrices.h"
#include "gfxlib/profile.h"
#include "gfxlib/rendercontextbase.h"
#include "gfxlib/tevstage.h"
#include "loading/resourcemanager/defaulttype.h"
#include "loading/resourcemanager/resourcemanager.h"
#include "physics/surfacetype.h"
#include "platform/gx/gx_mtx.h"
#include "scene/scene.h"
#include "volume/collision.h"

using namespace psmath;

// Static storage that outlives any manager. The sets' lists thread through these entries by
// m_next, so a decal moves to another set without being copied.
Decal_t DecalAllocator::s_pool[kDecalPoolSize];
DecalAllocator CDecalManagerPrivate::m_DecalAllocator;
CDecalManagerPrivate* CDecalManagerPrivate::s_pSingleton = nullptr;

namespace {

using Field = Velmora::ResourceManager::Field;
using Id = Velmora::ResourceManager::Id;

constexpr float kDegreesToRadians = 0.0174533f;
// Corners lie this far above the surface, so the decal is not lost in its depth.
constexpr float kLift = 0.017f;

// Sizes and grid counts of 0 or less would make the decal or its grid degenerate.
float PositiveOrOne(float v) { return v > 0.0f ? v : 1.0f; }

void SetTypeId(DecalSet& s, const Field& f) { s.m_typeId = uint32_t(f.GetInt32(0)); }
// Finalize needs both: the pointer tells whether the archive was found, the id fetches its image.
void SetTexture(DecalSet& s, const Field& f) {
  s.m_textureAssetId = f.GetCRC(0);
  s.m_textureAsset = Loading::ResourceManager::DefaultType::FindAsset(f);
}
template <auto kMember>
void SetPositive(DecalSet& s, const Field& f) {
  s.*kMember = PositiveOrOne(f.GetFloat32(0));
}
void SetMaxRotation(DecalSet& s, const Field& f) { s.m_maxRotation = f.GetFloat32(0); }
// The count is kept as a float because placement divides by it to get the size of one grid cell.
template <auto kMember>
void SetCount(DecalSet& s, const Field& f) {
  const int32_t count = f.GetInt32(0);
  s.*kMember = count > 0 ? float(count) : 1.0f;
}

struct DecalField {
  uint32_t id;
  void (*apply)(DecalSet& set, const Field& field);
};

// Fields may arrive in any order, since each setter touches only its own members; work that
// combines them waits for Finalize.
constexpr DecalField kDecalFields[] = {
    {0xE9915EB8, SetTypeId},                              // ObjectType
    {0xD41B234D, SetTexture},                             // decal
    {0x8C1A452F, SetPositive<&DecalSet::m_width>},        // width
    {0xF54DE50F, SetPositive<&DecalSet::m_height>},       // height
    {0x970FC046, SetPositive<&DecalSet::m_minVariance>},  // minVariance
    {0x5B02BB49, SetPositive<&DecalSet::m_maxVariance>},  // maxVariance
    {0x30B1419E, SetMaxRotation},                         // maxRotation
    {0x7AB84F80, SetCount<&DecalSet::m_horizCount>},      // horizCount
    {0x94C51280, SetCount<&DecalSet::m_vertCount>},       // vertCount
};

// Fills the set the current "DecalType" resource makes.
class DecalHandlerPrivate : public Velmora::ResourceManager::Handler {
 public:
  bool BeginResource(const Id& /*type*/, int /*id*/) override {
    // Called for its side effect: it makes the manager if the level has none yet. Creation can
    // fail, so the pointer is still tested below.
    CDecalManager::GetSingleton();
    CDecalManagerPrivate* manager = CDecalManagerPrivate::Get();
    m_set = manager ? manager->AddSet() : -1;
    return m_set >= 0;
  }
  void ProcessField(const Id& /*type*/, int /*id*/, const Field& field) override {
    DecalSet* set = Current();
    if (!set) return;
    const uint32_t fieldId = field.GetID();
    for (const DecalField& f : kDecalFields) {
      if (f.id == fieldId) {
        f.apply(*set, field);
        return;
      }
    }
    SysPrintMsg("WARNING: Unknown field in Decal field id is 0x%08X\n", fieldId);
  }
  // Finalize runs here because the texture and rotation are complete only after the last field.
  // The index then goes back to -1, so a stray field finds no set.
  void EndResource(const Id& /*type*/, int /*id*/) override {
    if (DecalSet* set = Current()) set->Finalize();
    m_set = -1;
  }
  bool DoesAllocate() const override { return false; }
  void* Allocate(const Id& /*type*/, int /*id*/, int /*size*/) override { return nullptr; }
  bool ProcessData(const Id& /*type*/, int /*id*/, const Velmora::ResourceManager::ProcessParams& /*params*/) override {
    return false;
  }

 private:
  DecalSet* Current() const {
    CDecalManagerPrivate* manager = CDecalManagerPrivate::Get();
    return manager && m_set >= 0 ? manager->GetSet(m_set) : nullptr;
  }
  // An index: the set array may grow while the resource is filled.
  int m_set = -1;
};

DecalHandlerPrivate* g_pDecalHandler = nullptr;

// The surface-type index of the first contact, read only from a triangle record of the struck
// compartment (or of the struck world object's base compartment); 0 otherwise.
unsigned ContactMaterial(const CCollision& collision) {
  // Node A is asked before node B, and the first one that yields a surface wins, even if that
  // surface is 0.
  for (SceneNode* node : {collision.m_pNodeA, collision.m_pNodeB}) {
    if (!node) continue;
    const CCompartment* compartment = dynamic_cast<const CCompartment*>(node);
    if (!compartment && node->AsWorldObject()) compartment = node->AsWorldObject()->GetBaseCompartment();
    unsigned surface = 0;
    if (compartment && compartment->GetHitSurface(collision, surface)) return surface;
  }
  return 0;
}

QelGL::RenderContextExtensionBase* LibraryFog() {
  QelGL::Device* device = QelGL::Device::Get();
  QelGL::RenderContextBase* context = device ? device->GetCurrentContext() : nullptr;
  return context ? context->GetExtension() : nullptr;
}

// Decal corners are world positions: the model matrix is the identity.
void LoadWorldMatrices() {
  using namespace QelGLInternal;
  // With an identity model matrix, model-view equals view and model-view-projection equals
  // view-projection, so both are plain copies.
  std::memcpy(gGlobalModelMatrix, identitymatrix4, sizeof gGlobalModelMatrix);
  std::memcpy(gGlobalModelViewMatrix, gGlobalViewMatrix, sizeof gGlobalModelViewMatrix);
  std::memcpy(gGlobalModelViewProjectionMatrix, gGlobalViewProjectionMatrix, sizeof gGlobalModelViewProjectionMatrix);
  // The indices are swapped because the global matrix keeps its translation in row 3, while GX
  // wants three rows of four with the translation in the last column.
  Mtx position;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) position[r][c] = gGlobalModelViewMatrix[c][r];
  GXLoadPosMtxImm(position, GX_PNMTX0);
  GXSetCurrentMtx(GX_PNMTX0);
}

void SetChannelsAndVertex() {
  using QelGL::GeoPrimStateExtension;
  GXSetNumChans(1);
  // Lighting is off and the material colour comes from the register, so the rasterised colour is
  // constant and the vertices need to carry none.
  GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_REG, 0, GX_DF_CLAMP, GX_AF_NONE);
  GXSetChanAmbColor(GX_COLOR0A0, kOpaqueWhite);
  GXSetChanMatColor(GX_COLOR0A0, kOpaqueWhite);
  QelGL::TevStage::SetPS2StyleOverBright(false, false);
  // This layout must match WriteVertex: a direct float position followed by one direct pair of
  // texture coordinates. A change to one needs the same change to the other.
  GeoPrimStateExtension::SetCurrentVertex(GeoPrimStateExtension::kPositionBit | GeoPrimStateExtension::kTexture0Bit,
                                          GX_DIRECT);
  GeoPrimStateExtension::SetAttributeFormat(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GeoPrimStateExtension::SetAttributeFormat(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  QelGL::TARExtension::SetNumTexGens(1);
  QelGL::TARExtension::SetTexCoordGen(0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, false, GX_PTIDENTITY);
  // The default stage: rasterised colour and alpha times the texture's.
  QelGL::TevStage::ResetToDefault();
  QelGL::TevStage().Use(0);
  QelGL::TevStage::SetHardware();
}

void WriteVertex(const float (&p)[3], float s, float t) {
  GXPosition3f32(p[0], p[1], p[2]);
  GXTexCoord2f32(s, t);
}

void DrawSet(const DecalSet& set) {
  QelGL::TARExtension::Use(set.m_texture.get(), GX_TEXMAP0, 0);
  // GX expects exactly the number of vertices announced here, so m_count must equal the length of
  // the list. A full pool in one set gives 400, well within 16 bits.
  GXBegin(GX_QUADS, GX_VTXFMT0, u16(set.m_count * 4));
  enum { P, S, Q, R };
  // Going from oldest to newest lets a newer mark blend over an older one of the same set.
  for (const Decal_t* d = set.m_oldest; d; d = d->m_next) {
    // Corners are stored as (+,+), (+,-), (-,+), (-,-). Writing P, Q, R, S walks round the edge;
    // the stored order would make the quad cross itself.
    WriteVertex(d->m_corners[P], d->m_s0, d->m_t0);
    WriteVertex(d->m_corners[Q], d->m_s1, d->m_t0);
    WriteVertex(d->m_corners[R], d->m_s1, d->m_t1);
    WriteVertex(d->m_corners[S], d->m_s0, d->m_t1);
  }
  GXEnd();
}

}  // namespace

// ---- Pool and sets.

Decal_t* DecalAllocator::GetDecal() { return m_count < kDecalPoolSize ? &s_pool[m_count++] : nullptr; }

// Call it once per set: the rotation is converted in place, 30 degrees becoming about 0.52, and a
// second call would shrink it again. Without an image the texture stays null and the set is
// skipped when drawing, though its decals still take pool entries.
void DecalSet::Finalize() {
  m_maxRotation *= kDegreesToRadians;
  const SHAPE* image = m_textureAsset ? GCRenderUtil::AssetImage(m_textureAssetId, 0) : nullptr;
  if (!image) {
    SysPrintMsg("WARNING: Cannot find decal texture!\n");
    return;
  }
  display::ScopedAllocLabel label("gfx/decal");
  m_texture.reset(new QelGL::TAR(image));
  m_texture->SetClampMode(QelGL::CM_CLAMP);
}

void DecalSet::AddNew(Decal_t* decal) {
  // An entry handed out again after a pool reset can still hold a link from its earlier list, so
  // the link is cut before the decal becomes the tail.
  decal->m_next = nullptr;
  if (m_newest) {
    m_newest->m_next = decal;
  } else {
    m_oldest = decal;
  }
  m_newest = decal;
  ++m_count;
}

Decal_t* DecalSet::KillOldest() {
  Decal_t* oldest = m_oldest;
  if (!oldest) return nullptr;
  m_oldest = oldest->m_next;
  // When the last decal leaves, the tail must go too, or AddNew would append to a decal that is no
  // longer in this set.
  if (!m_oldest) m_newest = nullptr;
  oldest->m_next = nullptr;
  --m_count;
  return oldest;
}

// Forgets the list without touching its entries. They become available again only when the
// allocator is reset.
void DecalSet::Clear() {
  m_oldest = m_newest = nullptr;
  m_count = 0;
}

// ---- The public face.

void CDecalManager::InitClass() {
  // The handler is not tied to a manager: Shutdown leaves it registered, and it looks up the
  // current manager for each resource.
  if (g_pDecalHandler) return;
  display::ScopedAllocLabel label("gfx/decal");
  g_pDecalHandler = new DecalHandlerPrivate;
  Velmora::ResourceManager::Register(*g_pDecalHandler, Velmora::ResourceManager::Id("DecalType"));
}

void CDecalManager::Init() {
  if (!CDecalManagerPrivate::s_pSingleton) CDecalManagerPrivate::Create();
}

// Can return null when the allocation in Create fails.
CDecalManager* CDecalManager::GetSingleton() {
  CDecalManagerPrivate* manager = CDecalManagerPrivate::s_pSingleton;
  return manager ? manager : CDecalManagerPrivate::Create();
}

// Reads the singleton directly, so a hit never creates a manager. Only the first contact counts,
// however many the collision holds.
void CDecalManager::AddBulletDecal(const CCollision& collision, bool flip) {
  CDecalManagerPrivate* manager = CDecalManagerPrivate::s_pSingleton;
  const SClsnContact* contact = collision.m_pContacts;
  if (!manager || !contact) return;
  manager->AddDecal(CSurfaceType::GetDecalCRC(ContactMaterial(collision)), *contact, flip);
}

void CDecalManager::ClearDecals() {
  if (CDecalManagerPrivate* manager = CDecalManagerPrivate::s_pSingleton) manager->ClearDecals();
}

void CDecalManager::Reset() {
  CDecalManagerPrivate* manager = CDecalManagerPrivate::s_pSingleton;
  if (!manager) return;
  manager->ClearDecals();
  CScene::Add(static_cast<SceneNode&>(*manager), nullptr);
  CScene::Add(static_cast<IRenderNode&>(*manager));
}

void CDecalManager::Shutdown() {
  CDecalManagerPrivate* manager = CDecalManagerPrivate::s_pSingleton;
  if (!manager) return;
  // The node leaves the scene before it is deleted, so the scene does not keep a pointer to freed
  // memory. Clearing the singleton afterwards lets the next level make a new manager.
  CScene::Remove(static_cast<SceneNode&>(*manager));
  delete manager;
  CDecalManagerPrivate::s_pSingleton = nullptr;
}

// ---- The implementation.

CDecalManagerPrivate* CDecalManagerPrivate::Create() {
  // A manager made for a new level starts the pool over, whichever call makes it.
  m_DecalAllocator.Reset();
  display::ScopedAllocLabel label("gfx/decal");
  s_pSingleton = new (std::nothrow) CDecalManagerPrivate;
  if (s_pSingleton) s_pSingleton->OnInit();
  return s_pSingleton;
}

CDecalManagerPrivate::~CDecalManagerPrivate() = default;

void CDecalManagerPrivate::OnInit() {
  display::ScopedAllocLabel label("DecalManagerPrivate::Init");
  QelGL::GeoPrimState& state = m_drawer.GetState();
  state.SetTransparencyMethod(QelGL::TM_ALPHA);
  state.SetAlphaBlendMode(QelGL::ABM_BLEND);
  // Decals test against the world's depth but do not write their own, so overlapping marks blend
  // instead of hiding one another. The alpha test drops texels that are fully transparent.
  state.SetDepthTestMethod(QelGL::DTM_LEQUAL);
  state.SetAlphaTestEnable(true);
  state.SetAlphaTestMethod(QelGL::ATM_GREATER);
  state.SetAlphaCompareValue(0);
  state.SetZWritesEnable(false);
  CScene::Add(static_cast<SceneNode&>(*this), nullptr);
}

// Capacity goes 1, 2, 4, 8. Growth moves the sets, so a DecalSet pointer held across this call
// goes stale and callers keep the index. The decal lists survive the move because their entries
// live in the pool.
int CDecalManagerPrivate::AddSet() {
  if (m_sets.size() == m_sets.capacity()) m_sets.reserve(m_sets.empty() ? 1 : m_sets.capacity() * 2);
  m_sets.emplace_back();
  return GetNumSets() - 1;
}

// All three steps belong together: a pool reset alone would hand out entries still linked in a
// set, and a stale live count would start recycling too early.
void CDecalManagerPrivate::ClearDecals() {
  for (DecalSet& set : m_sets) set.Clear();
  m_liveCount = 0;
  m_DecalAllocator.Reset();
}

// Keeps m_liveCount equal to the sum of the sets' counts. The type is looked up first, so an
// unknown type costs no existing decal.
Decal_t* CDecalManagerPrivate::AcquireDecal(uint32_t typeId, DecalSet*& set) {
  set = nullptr;
  for (DecalSet& s : m_sets) {
    if (s.m_typeId == typeId) {
      set = &s;
      break;
    }
  }
  if (!set) return nullptr;
  Decal_t* decal = nullptr;
  if (m_liveCount >= kDecalPoolSize) {
    // With counts 60, 30 and 10, a new decal for the third type takes the oldest of the first,
    // giving 59, 30 and 11. On a tie the earlier set gives one up. With 100 live decals the
    // fullest set cannot be empty.
    DecalSet* fullest = &m_sets[0];
    for (DecalSet& s : m_sets)
      if (s.m_count > fullest->m_count) fullest = &s;
    decal = fullest->KillOldest();
    --m_liveCount;
  } else {
    decal = m_DecalAllocator.GetDecal();
  }
  if (!decal) return nullptr;
  set->AddNew(decal);
  ++m_liveCount;
  return decal;
}

bool CDecalManagerPrivate::AddDecal(uint32_t typeId, const SClsnContact& contact, bool flip) {
  DecalSet* set = nullptr;
  Decal_t* decal = AcquireDecal(typeId, set);
  if (!decal) return false;
  // The decal is already linked into its set with old or zero corners, so it must be filled before
  // anything draws.
  InitDecalFromCollision(*decal, *set, contact, flip);
  return true;
}

void CDecalManagerPrivate::InitDecalFromCollision(Decal_t& decal, const DecalSet& set, const SClsnContact& contact,
                                                  bool flip) {
  // Picks one cell of the variant grid. With 4 columns, a draw of 2.7 floors to 2, so s runs from
  // 0.5 to 0.75.
  const float iu = std::floor(MathFunRandomReal(0.0f, set.m_horizCount));
  const float iv = std::floor(MathFunRandomReal(0.0f, set.m_vertCount));
  decal.m_s0 = iu / set.m_horizCount;
  decal.m_t0 = iv / set.m_vertCount;
  decal.m_s1 = decal.m_s0 + 1.0f / set.m_horizCount;
  decal.m_t1 = decal.m_t0 + 1.0f / set.m_vertCount;

  const CVector3 n = flip ? Scale(contact.m_vNormal, -1.0f) : contact.m_vNormal;
  // Crosses the normal with the X or Z axis, whichever it leans on less, so the product cannot
  // vanish. A floor normal (0, 0, 1) takes the X axis and gives front (0, -1, 0) and right (-1, 0,
  // 0).
  const CVector3 aux = std::fabs(n.z) >= std::fabs(n.x) ? CVector3(-1.0f, 0.0f, 0.0f) : CVector3(0.0f, 0.0f, -1.0f);
  const CVector3 front = Cross(n, aux);
  const CVector3 right = Cross(front, n);
  CMatrix placement;
  placement.GetSlot(0);
  placement.SetRight(right);
  placement.SetFront(front);
  placement.SetUp(n);
  placement.SetPos(contact.m_vPoint);
  CMatrix turn;
  // The spin is about the decal's own Z axis, which the placement maps to the surface normal, so
  // the mark turns within its surface.
  turn.BuildRotZ(MathFunRandomRealSigned(-set.m_maxRotation, set.m_maxRotation));
  CMatrix m;
  m.Multiply(turn, placement);

  // One factor serves both sides, which keeps the proportions. The sizes are half extents: width
  // 0.1 at scale 1.5 reaches 0.15 each way, 0.3 in all.
  const float scale = MathFunRandomReal(set.m_minVariance, set.m_maxVariance);
  const float hx = set.m_width * scale, hy = set.m_height * scale;
  // The order must match the P, S, Q, R enumeration in DrawSet.
  const CVector3 corners[4] = {{hx, hy, kLift}, {hx, -hy, kLift}, {-hx, hy, kLift}, {-hx, -hy, kLift}};
  for (int i = 0; i < 4; ++i) {
    const CVector3 p = TransformPoint(corners[i], m);
    decal.m_corners[i][0] = p.x;
    decal.m_corners[i][1] = p.y;
    decal.m_corners[i][2] = p.z;
  }
}

void CDecalManagerPrivate::Draw(CDrawContext& context) {
  QPROFILE("CDecalManagerPrivate draw");
  CDrawContext::DrawCommandElement* command = context.AllocateEmptyDrawCommand();
  if (!command) return;
  command->m_execute = ExecuteDraw;
  // The command carries a bare pointer, so the manager must stay alive until the command has run.
  command->m_data[0] = this;
  command->m_sortKey = 0.0f;
  command->m_sortKey2 = 0.0f;
  context.AddPreAllocatedCommand(RENDERBIN_DECALS, command);
}

void CDecalManagerPrivate::ExecuteDraw(CDrawContext& /*context*/, void** data) {
  QPROFILE("Decals");
  auto* manager = static_cast<CDecalManagerPrivate*>(data[0]);
  if (!manager) return;
  QelGL::GeoPrimState& state = manager->m_drawer.GetState();
  // Without culling a decal shows from both sides, so its winding, which flip and the choice of
  // axis affect, does not matter.
  state.SetCullEnable(false);
  LoadWorldMatrices();
  SetChannelsAndVertex();
  if (QelGL::RenderContextExtensionBase* fog = LibraryFog()) {
    bool on = false;
    fog->GetFogEnable(on);
    if (on) fog->SetFogEnable(false);
  }
  state.Use();
  // Each set needs its own texture and so its own quad list. Empty sets are passed over, which
  // avoids opening a list with no vertices.
  for (const DecalSet& set : manager->m_sets)
    if (set.m_count > 0 && set.m_texture) DrawSet(set);
  // The next drawer sets its own vertex descriptor and render state.
  QelGL::GeoPrimStateExtension::gVertexDataType = 0;
  QelGL::GeoPrimStateExtension::gVertexFormat = 0;
  QelGL::GeoPrimStateExtension::gStateInitialized = false;
}
