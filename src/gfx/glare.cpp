/*
 * Draws additive flares for light sources that lie in a fixed direction from the camera. Resource
 * callbacks fill a table of glare types, Init then converts their values and builds a pool of 64
 * glares, and GlareCreator takes glares from that pool for level objects. Each visible glare
 * queues a command; ExecuteDraw projects the source and works out its fade, and DoGCFlare starts
 * an occlusion test and draws the flare from the result of two frames before. The pending flags in
 * cVisTestOn link those frames. Glares hold raw pointers into the type table, so they are
 * destroyed before it is freed.
 */
#include "gfx/glare.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "ai_script/triggerobject.h"
#include "corelib/sysprint.h"
#include "display/alloclabel.h"
#include "display/camera.h"
#include "display/drawcontext.h"
#include "display/screen.h"
#include "gfx/archiveimage.h"
#include "gfx/vecmath.h"
#include "gfxlib/device.h"
#include "gfxlib/geoprimstate.h"
#include "gfxlib/profile.h"
#include "gfxlib/viewport.h"
#include "loading/resourcemanager/defaulttype.h"
#include "scene/scene.h"

using namespace psmath;

uint32_t CGlare::sm_currentFrameId = 0;
uint8_t CGlareManager::cVisTestOn[CGlareManager::kVisTestSlots];
int CGlareManager::iIDGenerator = 0;
CGlareManager* g_pGlareManager = nullptr;

namespace {

constexpr float kDegreesToRadians = 0.0174533f;
// The source sits just inside the far plane, so the world in front of it can hide it.
constexpr float kSourceDistanceOfFar = 0.95f;
// tan 35 degrees: the field of view the flare sizes were authored for.
constexpr float kTanAuthoredHalfFov = 0.700208f;
constexpr float kMaxClampedSize = 64.0f;
// ExecuteDraw stops at or below this fade, before DoGCFlare, so a nearly faded glare costs no
// occlusion test either.
constexpr float kFadeCutOff = 0.01f;
constexpr float kFlareHalfSizeScale = 512.0f;
constexpr float kFlareHalfSizeBase = 0.1f;
constexpr float kFlareHalfSizeByAlpha = 0.4f;
constexpr uint32_t kWhite = 0xFFFFFF00u;

// Level objects of the class are made by their data: the record files itself at start-up.
const BSObjectClassInfo s_GlareClass(kGlareTriggerClassCrc, GlareCreator, BSObject::TYPE_STATE_MACHINES);

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Packs red into the top byte and alpha into the lowest, the same layout as kWhite: (255, 255,
// 255, 127) becomes 0xFFFFFF7F.
unsigned int VertexColour(QelGL::Colour c) {
  return (unsigned(c.r) << 24) | (unsigned(c.g) << 16) | (unsigned(c.b) << 8) | unsigned(c.a);
}

// Null when there is no device, no current context or no viewport; ExecuteDraw then skips the
// glare.
QelGL::ViewPort* CurrentLibraryViewPort() {
  QelGL::Device* device = QelGL::Device::Get();
  QelGL::RenderContextBase* context = device ? device->GetCurrentContext() : nullptr;
  return context ? context->GetCurrentViewPort() : nullptr;
}

// The clip w of a world point in the view (row vectors, w = 1): its distance in front of the
// camera. Taken from the viewport's own view-projection product: the library's published
// view-projection matrix holds only the view on this platform, whose w is always 1, so a source
// behind the camera would pass.
float ClipW(const QelGL::ViewPort& view, const CVector3& p) {
  // Only the fourth column of the matrix contributes to w, so the full transform is not needed
  // here.
  const auto& m = view.GetPrivate().viewProjection.m;
  return p.x * m[0][3] + p.y * m[1][3] + p.z * m[2][3] + m[3][3];
}

// Falls linearly from 1 at the start to 0 at the end. With fades from 900 to 1000 and a source at
// 950, the result is (1000 - 950) / 100 = 0.5. Two zeros mean no distance fade. FixFadeDistances
// must have run first, since it keeps the divisor away from zero.
float DistanceFade(const CGlareResource& r, float distance) {
  if (r.m_fadeStart == 0.0f && r.m_fadeEnd == 0.0f) return 1.0f;
  return Clamp01((r.m_fadeEnd - distance) / (r.m_fadeEnd - r.m_fadeStart));
}

// `c` is the cosine between the camera's front and the source.
float AngleFade(const CGlareResource& r, float c) {
  // The fields hold cosines by now, not degrees. Two zeros can only be a pair that FixFadeAngles
  // left alone, because it keeps the inner angle below 90 degrees, and they mean no angle fade.
  const float cosInner = r.m_innerAngle, cosOuter = r.m_outerAngle;
  if (cosInner == 0.0f && cosOuter == 0.0f) return 1.0f;
  // An outer angle a whole turn past the inner one has the same cosine: a hard edge, not a
  // division by zero.
  if (cosInner == cosOuter) return c >= cosInner ? 1.0f : 0.0f;
  // The blend is linear in the cosine, not in the angle. For 0 and 60 degrees the cosines are 1
  // and 0.5, so c = 0.75, about 41 degrees off the front, gives 1 - 0.25 / 0.5 = 0.5.
  return Clamp01(1.0f - (cosInner - c) / (cosInner - cosOuter));
}

void SetGlareField(CGlareResource& r, const Velmora::ResourceManager::Field& field) {
  switch (field.GetID()) {
    case CGlareManager::kFieldTexture: {
      // Both the id and the data pointer are kept: Init uses the pointer to see that the asset
      // exists, but fetches the picture by the id.
      r.m_textureAssetId = field.GetCRC(0);
      int size;
      r.m_textureSource = CGlareManager::FindAsset(field, size);
      break;
    }
    case CGlareManager::kFieldRadius:
      r.m_radius = field.GetFloat32(0);
      break;
    case CGlareManager::kFieldFadeStart:
      r.m_fadeStart = field.GetFloat32(0);
      break;
    case CGlareManager::kFieldFadeEnd:
      r.m_fadeEnd = field.GetFloat32(0);
      break;
    case CGlareManager::kFieldInnerAngle:
      r.m_innerAngle = field.GetFloat32(0);
      break;
    case CGlareManager::kFieldOuterAngle:
      r.m_outerAngle = field.GetFloat32(0);
      break;
    default:
      break;
  }
}

}  // namespace

// ---- Glare types.

void CGlareResource::FixFadeDistances(float& start, float& end) {
  if (start == 0.0f && end == 0.0f) return;
  const bool noStart = start == 0.0f;
  // Worked values: -50 and 20 become 50 and 51, and 100 and 0 become 100 and 101. A start of 0
  // leaves the end as it is; that end is not 0 here, so DistanceFade still has a divisor.
  start = std::fabs(start);
  // Compared with the start as it will be used: a negative start must not leave the end short.
  if (!(end > start) && !noStart) end = start + 1.0f;
}

void CGlareResource::FixFadeAngles(float& inner, float& outer) {
  if (inner == 0.0f && outer == 0.0f) return;
  // The inner angle is corrected first because the outer one is measured against it. 95 and 20
  // become 0 and 20; 40 and 30 become 40 and 70, stored as cosines of about 0.766 and 0.342.
  if (inner < 0.0f || inner >= 90.0f) inner = 0.0f;
  if (!(outer > inner)) outer = inner + 30.0f;
  inner = std::cos(inner * kDegreesToRadians);
  outer = std::cos(outer * kDegreesToRadians);
}

// Must run once per loaded type: the angles are overwritten with their cosines, and a second run
// would take those for degrees.
void CGlareResource::Init() {
  FixFadeDistances(m_fadeStart, m_fadeEnd);
  FixFadeAngles(m_innerAngle, m_outerAngle);
  SHAPE* image = m_textureSource ? GCRenderUtil::AssetImage(m_textureAssetId, 0) : nullptr;
  m_hasTexture = image != nullptr;
  if (!m_hasTexture) {
    SysPrintMsg("WARNING: glare type 0x%08X has no texture; it makes no glares\n", unsigned(m_resourceId));
    return;
  }
  // Reached only with a picture. A type that returned above keeps m_hasTexture false, and
  // CGlareManager::Create refuses it.
  SwapShape(image);
  SetClampMode(QelGL::CM_CLAMP);
}

// ---- Glares.

CGlare::CGlare(int32_t id, CGlareResource& resource)
    : m_id(id), m_direction(0.0f, 0.0f, 0.0f), m_pResource(&resource) {}

CGlare::~CGlare() = default;

void CGlare::InitClass() {
  // A repeated call returns here, so the handler is registered once and the existing manager keeps
  // its types and glares.
  if (g_pGlareManager) return;
  display::ScopedAllocLabel label("gfx/glare");
  g_pGlareManager = new CGlareManager;
  Velmora::ResourceManager::Register(*g_pGlareManager, Velmora::ResourceManager::Id("GlareType"));
}

void CGlare::Init() {
  if (g_pGlareManager) g_pGlareManager->Init();
}

void CGlare::Reset() {
  if (g_pGlareManager) g_pGlareManager->Reset();
}

void CGlare::Shutdown() {
  if (g_pGlareManager) g_pGlareManager->Shutdown();
}

CGlare* CGlare::Create(int resourceId, bool addToScene) {
  CGlare* glare = g_pGlareManager ? g_pGlareManager->Create(resourceId) : nullptr;
  if (glare && addToScene) CScene::Add(static_cast<SceneNode&>(*glare), nullptr);
  return glare;
}

void CGlare::SetPosition(const CVector3& direction) { m_direction = direction; }

CVector3 CGlare::GetSourcePosition(const CCamera& camera) const {
  // The source moves with the camera, so walking towards it brings it no closer. With a far
  // distance of 1000 and a unit direction it lies 950 units away; a longer direction pushes it out
  // in proportion, because m_direction is not normalised here.
  return Add(camera.GetPosition(), Scale(m_direction, camera.m_far * kSourceDistanceOfFar));
}

// Tests a sphere of the type's radius around the source against the view. A glare stays hidden
// until m_bDrawEnabled is set, which GlareCreator does once the direction is in place.
bool CGlare::IsRenderNodeVisible(CDrawContext& context) const {
  const CCamera* camera = context.GetCamera();
  if (!m_bDrawEnabled || !camera) return false;
  return context.IsSphereInView(GetSourcePosition(*camera), m_pResource->m_radius);
}

bool CGlare::IsVisible(CDrawContext& context) const { return IsRenderNodeVisible(context); }

void CGlare::Draw(CDrawContext& context) {
  QPROFILE("CGlare draw");
  if (!IsRenderNodeVisible(context)) return;
  CDrawContext::DrawCommandElement* command = context.AllocateEmptyDrawCommand();
  if (!command) {
    ReportNoFreeCommand("CGlare");
    return;
  }
  command->m_execute = CGlareManager::ExecuteDraw;
  // The command carries the bare pointer, so the glare has to stay alive until the bin has been
  // executed.
  command->m_data[0] = this;
  command->m_sortKey = 0.0f;
  command->m_sortKey2 = 0.0f;
  context.AddPreAllocatedCommand(RENDERBIN_GLARE, command);
}

// ---- The manager: types.

CGlareManager::~CGlareManager() { Shutdown(); }

void CGlareManager::FreeTable() {
  m_resources.reset();
  m_count = 0;
  // The next stream fills the table from its first entry again.
  m_loadIndex = 0;
}

void CGlareManager::Notify(const Id& /*type*/, const Velmora::ResourceManager::NotifyParams& params) {
  // Glares point at their types: none may outlive the table.
  DestroyGlares();
  FreeTable();
  if (params.count <= 0) return;
  display::ScopedAllocLabel label("gfx/glare");
  m_resources.reset(new (std::nothrow) CGlareResource[size_t(params.count)]);
  if (!m_resources) {
    SysPrintMsg("CGlareManager: no memory for %d glare types\n", int(params.count));
    return;
  }
  m_count = params.count;
}

// Entries are filled in stream order: this clears the one at m_loadIndex, ProcessField writes to
// that same entry whatever id it is given, and EndResource moves on. The id is stored for
// FindResource.
bool CGlareManager::BeginResource(const Id& type, int id) {
  CGlareResource* resource = GetResource(m_loadIndex);
  if (!resource) {
    SysPrintMsg("CGlareManager: glare type 0x%08X beyond the %d announced; skipped\n", unsigned(id), m_count);
    return false;
  }
  ResetResource(resource);
  resource->m_resourceId = id;
  resource->m_typeId = int32_t(type.GetValue());
  return true;
}

void CGlareManager::ProcessField(const Id& /*type*/, int /*id*/, const Field& field) {
  // The null check covers fields that arrive past the end of the table, where BeginResource has
  // already refused the resource.
  if (CGlareResource* resource = GetResource(m_loadIndex)) SetGlareField(*resource, field);
}

void CGlareManager::EndResource(const Id& /*type*/, int /*id*/) { ++m_loadIndex; }

void CGlareManager::ResetResource(CGlareResource* resource) {
  if (!resource) return;
  resource->m_textureSource = nullptr;
  resource->m_textureAssetId = 0;
  resource->m_resourceId = 0;
  resource->m_typeId = 0;
  resource->m_radius = 0.0f;
  resource->m_fadeStart = resource->m_fadeEnd = 0.0f;
  resource->m_innerAngle = resource->m_outerAngle = 0.0f;
  resource->m_hasTexture = false;
}

const void* CGlareManager::FindAsset(const Field& field, int& size) {
  uint32_t bytes = 0;
  const void* asset = Loading::ResourceManager::DefaultType::FindAsset(field, &bytes);
  size = int(bytes);
  return asset;
}

// Linear search; if two entries share an id, the earlier one in the stream wins.
CGlareResource* CGlareManager::FindResource(int resourceId) {
  for (int i = 0; i < m_count; ++i)
    if (m_resources[i].m_resourceId == resourceId) return &m_resources[i];
  return nullptr;
}

// ---- The manager: the level.

void CGlareManager::Init() {
  // Runs after the stream has filled the table, since each type's values are converted here and
  // Create depends on the texture flag this sets.
  m_initialised = true;
  for (int i = 0; i < m_count; ++i) m_resources[i].Init();
  AllocatePool();
  SetUpDrawer();
  // A flag left set from an earlier level would hold back a new test in that slot and make
  // DoGCFlare ask for an old result.
  std::fill(std::begin(cVisTestOn), std::end(cVisTestOn), uint8_t{0});
  iIDGenerator = 0;
}

void CGlareManager::AllocatePool() {
  // The free list below is rebuilt over the whole pool, so no slot may still hold a live glare.
  DestroyGlares();
  if (!m_pool) {
    display::ScopedAllocLabel label("system/freepool");
    m_pool.reset(new (std::nothrow) PoolSlot[kPoolSize]);
    if (!m_pool) {
      SysPrintMsg("CGlareManager: no memory for the glare pool\n");
      return;
    }
  }
  m_free = nullptr;
  // Linking from the last slot down leaves slot 0 at the head, so glares made after this get the
  // ids 0, 1, 2 and so on.
  for (int i = kPoolSize - 1; i >= 0; --i) {
    m_pool[i].link = m_free;
    m_free = &m_pool[i];
  }
}

// The scene normally has dropped its nodes before a restart or the level's end; a glare still
// in its tree leaves it first, so no link into a freed slot stays behind.
void CGlareManager::DestroyGlares() {
  for (PoolSlot* slot = m_inUse; slot;) {
    // A slot has a single link for both lists, so the next slot in use must be read before the
    // link is pointed at the free list.
    PoolSlot* next = slot->link;
    CGlare* glare = slot->Glare();
    if (CScene::IsNodeInScene(static_cast<const SceneNode&>(*glare))) CScene::Remove(static_cast<SceneNode&>(*glare));
    // The glare was built inside the slot's storage with placement new, so its destructor is
    // called by hand and the memory stays with the pool.
    glare->~CGlare();
    slot->link = m_free;
    m_free = slot;
    slot = next;
  }
  m_inUse = nullptr;
  m_inUseCount = 0;
}

// An existing drawer is kept and its state set again. Blending adds the flare to the picture
// behind it, and the alpha test drops pixels whose alpha is 0. Without a drawer DoGCFlare returns
// early.
void CGlareManager::SetUpDrawer() {
  if (!m_drawer) {
    display::ScopedAllocLabel label("gfx/glare");
    m_drawer.reset(new (std::nothrow) QelGL::DrawTexturedShared);
    if (!m_drawer) return;
  }
  QelGL::GeoPrimState& state = m_drawer->GetState();
  state.SetTransparencyMethod(QelGL::TM_ALPHA);
  state.SetAlphaBlendMode(QelGL::ABM_ADD);
  state.SetDepthTestMethod(QelGL::DTM_LEQUAL);
  state.SetAlphaTestEnable(true);
  state.SetAlphaTestMethod(QelGL::ATM_GREATER);
  state.SetAlphaCompareValue(0);
  // Quads face either way on the screen: the orthographic pass turns y round.
  state.SetCullEnable(false);
  m_drawer->SetPrimitiveType(GX_QUADS);
}

void CGlareManager::Reset() {
  DestroyGlares();
  // Rebuilds the free list in slot order, so ids start from 0 again after a restart. Without a
  // pool there is nothing to rebuild, and none is allocated.
  if (m_pool) AllocatePool();
}

void CGlareManager::Shutdown() {
  // The glares go first, while their slots and types still exist. Each step leaves empty state
  // behind, so the destructor can call this again after an explicit shutdown.
  DestroyGlares();
  m_drawer.reset();
  m_pool.reset();
  m_free = nullptr;
  FreeTable();
  m_initialised = false;
}

CGlare* CGlareManager::Create(int resourceId) {
  CGlareResource* resource = FindResource(resourceId);
  if (!resource || !resource->HasTexture()) return nullptr;
  // Takes the head of the free list and pushes it onto the list in use. Slots come back only
  // through DestroyGlares, all together; a single glare is not returned to the pool.
  PoolSlot* slot = m_free;
  if (!slot) {
    SysPrintMsg("CGlareManager: all %d glares are in use\n", kPoolSize);
    return nullptr;
  }
  m_free = slot->link;
  slot->link = m_inUse;
  m_inUse = slot;
  ++m_inUseCount;
  ++iIDGenerator;
  // The id is the slot: ids stay below 64 however many glares a level makes across restarts.
  return ::new (slot->storage) CGlare(int32_t(slot - m_pool.get()), *resource);
}

CGlare* CGlareManager::GetGlareInSlot(int slot) {
  // Walks the slots in use rather than indexing the pool, so the raw storage of a free slot is
  // never handed out as a glare.
  for (PoolSlot* s = m_inUse; s; s = s->link)
    if (s - m_pool.get() == slot) return s->Glare();
  return nullptr;
}

// ---- Drawing.

int CGlareManager::VisibilitySlot(uint32_t frame, int id, int view) { return int(frame % 3) * 256 + id * 4 + view; }

int CGlareManager::ViewIndex(const CDrawContext& context) {
  const int player = context.GetPlayerIndex();
  // An index outside 0 to 3 falls back to view 0. Passed through, view 4 of glare 0 would land on
  // the slot of view 0 of glare 1.
  return player >= 0 && player < kViewSlots ? player : 0;
}

void CGlareManager::ExecuteDraw(CDrawContext& context, void** data) {
  QPROFILE("Glares");
  CGlare* glare = static_cast<CGlare*>(data[0]);
  CCamera* camera = context.GetCamera();
  QelGL::ViewPort* view = CurrentLibraryViewPort();
  if (!glare || !camera || !view || !g_pGlareManager) return;
  const CGlareResource& resource = glare->GetResource();

  const CVector3 source = glare->GetSourcePosition(*camera);
  const float w = ClipW(*view, source);
  // Rejects a source behind the camera or nearer than the near plane, and keeps the division below
  // away from zero. Written as a negated comparison, it also rejects a w that is not a number.
  if (!(w > camera->m_near)) return;
  const float inverseW = 1.0f / w;
  float viewX = 0, viewY = 0, width = 0, height = 0, depthNear = 0, depthFar = 0;
  view->GetShape(viewX, viewY, width, height, depthNear, depthFar);
  const COORD3 in = {source.x, source.y, source.z};
  COORD3 screen{};
  view->GetExtension().TransformProject(1, &in, &screen);

  const CVector3 eye = camera->GetPosition();
  const CVector3 toSource = Sub(source, eye);
  const float distance = toSource.Length();
  float fade = DistanceFade(resource, distance);
  // Row 1 of the camera's matrix is its front; dividing the dot product by the distance gives the
  // cosine for AngleFade. A source exactly at the eye has no direction, so the angle fade is left
  // out.
  if (distance > 0.0f) fade *= AngleFade(resource, camera->GetTMLocalToWorld().GetRow(1).Dot(toSource) / distance);
  if (!(fade > kFadeCutOff)) return;

  const float size = resource.m_radius * inverseW * (kTanAuthoredHalfFov / camera->m_extentX) * (width + height) * 0.5f;
  const float clampedSize = std::min(size, kMaxClampedSize);
  // The fade travels to DoGCFlare in the alpha byte: 0.5 becomes 127, which is turned back into
  // about 0.498 there. The cut-off above keeps the byte from reaching 0.
  const QelGL::Colour colour = {255, 255, 255, uint8_t(fade * 255.0f)};
  g_pGlareManager->DoGCFlare(context, glare, screen.x, screen.y, screen.z, size, clampedSize, colour);
}

void CGlareManager::DoGCFlare(CDrawContext& context, CGlare* glare, float screenX, float screenY, float screenZ,
                              float /*size*/, float /*clampedSize*/, QelGL::Colour colour) {
  const CCamera* camera = context.GetCamera();
  if (!glare || !camera || !m_drawer) return;
  const uint32_t frame = CGlare::sm_currentFrameId;
  const int id = glare->GetId();
  const int view = ViewIndex(context);
  const int slot = VisibilitySlot(frame, id, view);
  // A slot whose earlier result is still outstanding is not tested again, so its token is not
  // reused before the result has been read.
  if (!cVisTestOn[slot]) SubmitOcclusionTest(*camera, *glare, colour, slot);

  // The first result is read in the third frame.
  if (frame <= 1) return;
  // The frame check above also keeps this unsigned subtraction from wrapping. In frame 7 the
  // result comes from frame 5, whose slots start at 2 * 256, while this frame's test uses those
  // from 256 on.
  const int earlier = VisibilitySlot(frame - 2, id, view);
  uint16_t passed = 0, submitted = 0;
  if (cVisTestOn[earlier]) {
    // A result not ready yet stays pending and is asked for when its slot comes round again.
    if (QelGL::RenderContextExtensionBase::GetVisibilityTestResult(earlier, passed, submitted))
      cVisTestOn[earlier] = 0;
    else
      passed = 0;
  }
  // Covers a fully hidden source, a result not ready yet and a frame in which no test was made; in
  // each case no flare is drawn this frame.
  if (passed == 0) return;
  // The share of the test quad that was visible dims the flare. 300 of 1200 pixels give 0.25, and
  // with an alpha byte of 127 the flare is drawn at about 0.12.
  const float visible = submitted > 0 ? Clamp01(float(passed) / float(submitted)) : 1.0f;
  DrawFlareOnScreen(context, *glare, screenX, screenY, screenZ, visible * (float(colour.a) / 255.0f));
}

void CGlareManager::SubmitOcclusionTest(const CCamera& camera, const CGlare& glare, QelGL::Colour colour, int slot) {
  using Base = QelGL::RenderContextExtensionBase;
  const CGlareResource& resource = glare.GetResource();
  QelGL::GeoPrimState& state = m_drawer->GetState();
  Base::StartVisibilityTest();
  bool colourWrites = true;
  Base::GetColourWritesEnable(colourWrites);
  // The write settings are saved here and put back at the end, so whatever is drawn next is not
  // affected. With colour and depth writes off, the quad is counted but leaves no mark on the
  // picture.
  const bool depthWrites = QelGL::GeoPrimStateExtension::gZWritesEnable;
  QelGL::GeoPrimStateExtension::gZWritesEnable = false;
  Base::SetColourWritesEnable(false);
  state.SetZWritesEnable(false);
  state.SetDepthTestMethod(QelGL::DTM_LEQUAL);

  const CVector3 source = glare.GetSourcePosition(camera);
  const CMatrix& world = camera.GetTMLocalToWorld();
  // Built from the camera's right and up rows, the quad faces the camera and measures twice the
  // radius along each side, in world units.
  const CVector3 right = Scale(world.GetRow(0), resource.m_radius);
  const CVector3 up = Scale(world.GetRow(2), resource.m_radius);
  const unsigned int c = VertexColour(colour);
  const auto corner = [&](float r, float u, float s, float t) {
    const CVector3 p = Add(source, Add(Scale(right, r), Scale(up, u)));
    m_drawer->AddVertex(p.x, p.y, p.z, s, t, c);
  };
  m_drawer->SetTexture(const_cast<CGlareResource*>(&resource));
  // The bottom half of the texture is the occlusion mask.
  corner(-1, -1, 0.0f, 0.5f);
  corner(1, -1, 1.0f, 0.5f);
  corner(1, 1, 1.0f, 1.0f);
  corner(-1, 1, 0.0f, 1.0f);
  // The quad has to be finished before the test is stopped, so that its pixels fall inside the
  // count.
  m_drawer->End();

  Base::StopVisibilityTest(slot);
  // Tells DoGCFlare, two frames on, that this slot has a result to collect.
  cVisTestOn[slot] = 1;
  QelGL::GeoPrimStateExtension::gZWritesEnable = depthWrites;
  Base::SetColourWritesEnable(colourWrites);
  state.SetZWritesEnable(depthWrites);
}

void CGlareManager::DrawFlareOnScreen(CDrawContext& context, const CGlare& glare, float x, float y, float z,
                                      float alpha) {
  CDrawContext* ortho = CScreen::m_spScreen ? CScreen::m_spScreen->GetOrthographicDrawContext() : nullptr;
  // Leaves before the current context is closed, so a missing orthographic context does not
  // disturb the drawing in progress.
  if (!ortho) return;
  // The current context is closed around the orthographic pass and reopened at the end, so the
  // commands that follow find it drawing again.
  context.EndDraw();
  ortho->BeginDraw(false);
  QelGL::GeoPrimState& state = m_drawer->GetState();
  // The occlusion test has already decided how much shows, so the flare itself ignores depth;
  // otherwise nearby geometry would cut into it. The usual comparison is restored after the quad.
  state.SetDepthTestMethod(QelGL::DTM_ALWAYS);
  // A brighter flare is also larger: the half size runs from 51.2 at alpha 0 through 153.6 at 0.5
  // to 256 at 1. The type's radius does not enter here; it sets the size of the test quad.
  const float h = kFlareHalfSizeScale * (kFlareHalfSizeBase + kFlareHalfSizeByAlpha * alpha);
  const unsigned int c = kWhite | unsigned(uint8_t(alpha * 255.0f));
  m_drawer->SetTexture(&glare.GetResource());
  // The top half of the texture is the flare.
  m_drawer->AddVertex(x - h, y - h, z, 0.0f, 0.0f, c);
  m_drawer->AddVertex(x + h, y - h, z, 1.0f, 0.0f, c);
  m_drawer->AddVertex(x + h, y + h, z, 1.0f, 0.5f, c);
  m_drawer->AddVertex(x - h, y + h, z, 0.0f, 0.5f, c);
  m_drawer->End();
  state.SetDepthTestMethod(QelGL::DTM_LEQUAL);
  ortho->EndDraw();
  context.BeginDraw(false);
}

// ---- Level objects.

bool GlareCreator(BSObject* object, uint32_t /*classCrc*/, BSObjectCallbackMsg msg, void* /*data*/) {
  // Messages other than creation, and objects without a trigger, are accepted without doing
  // anything.
  if (msg != BSOBJECT_CREATE || !object || !object->m_pTrigger) return true;
  const TriggerObject& trigger = *object->m_pTrigger;
  const char* typeName = trigger.GetFlexProp().GetString(int(kGlareTypeNameProperty));
  if (!typeName) return true;
  // The checksum of the type's base name has to match the id the resource was loaded under, or
  // FindResource finds nothing and no glare is made.
  CGlare* glare = CGlare::Create(int(GetBaseNameCRC(typeName)), true);
  if (!glare) return true;
  CVector3 direction(0.0f, 0.0f, 0.0f);
  trigger.GetPosition(direction);
  // The object's position is read as a vector from the world origin: (0, 300, 400) becomes (0,
  // 0.6, 0.8), so only its direction matters. An object at the origin keeps a zero vector, which
  // cannot be normalised.
  if (direction.Length() != 0.0f) direction.SetLength(1.0f);
  glare->SetPosition(direction);
  glare->m_bDrawEnabled = 1;
  return true;
}
