/*
 * Loads "ProjectorType" definitions, creates projector scene nodes from them and hands one
 * projector at a time to the drawing code. The handler fills an array of definitions, and each
 * projector keeps a pointer into it, so projectors must not be used once the array is freed.
 * InitClass must run before Create, and FixupData publishes the shared texture, matrix and info
 * floats by name. StateSetup overwrites those three for its own projector, so they hold only until
 * the next projector's StateSetup.
 */
#include "display/projector.h"

#include <new>

#include "corelib/sysprint.h"
#include "display/alloclabel.h"
#include "gfx/archiveimage.h"
#include "gfxlib/dynamicloader.h"
#include "gfxlib/profile.h"
#include "gfxlib/tar.h"
#include "loading/resourcemanager/defaulttype.h"
#include "scene/scene.h"
#include "system/stringtable.h"

// The first three floats stay 1 and the last four 0; StateSetup varies only the fourth, the
// strength on a 0 to 255 scale.
float g_ProjInfo[8] = {1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
CMatrix g_texture_projection_matrix = [] {
  CMatrix identity;
  identity.GetSlot(0);
  return identity;
}();
// Does not own its object: s_pDefaultTexture does. StateSetup swaps the image inside the object
// and leaves this pointer as FixupData registered it.
QelGL::TAR* CProjector::g_QRV3ProjectionTexture = nullptr;
ProjectorTypeHandler* CProjector::s_pHandler = nullptr;

namespace {

using Field = Velmora::ResourceManager::Field;

// The texture object the shared one starts as; owned here.
QelGL::TAR* s_pDefaultTexture = nullptr;

// FixupData and Shutdown both withdraw these names, so the list must match the RegisterVar calls
// in FixupData.
const char* const kProjectorVariables[] = {"CProjector::ProjectionInfo", "gQRV3ProjectorTexture",
                                           "gQRVProjectorMatrix"};

// Definitions give ease times in seconds while updates count ticks: 0.5 s becomes 30 ticks.
constexpr float kTicksPerSecond = 60.0f;

// Where a "ProjectorType" field goes in the definition.
struct ProjectorField {
  uint32_t id;
  void (*apply)(CProjectorSystemDef& def, const Field& field);
};

// The member pointer is a template argument, so each float field gets a plain function that fits
// the table's apply pointer.
template <auto kMember>
void SetFloat(CProjectorSystemDef& def, const Field& field) {
  def.*kMember = field.GetFloat32(0);
}
void SetId(CProjectorSystemDef& def, const Field& field) { def.m_id = uint32_t(field.GetInt32(0)); }
void SetType(CProjectorSystemDef& def, const Field& field) { def.m_type = field.GetInt32(0); }
void SetTexture(CProjectorSystemDef& def, const Field& field) {
  def.m_textureAssetId = field.GetCRC(0);
  def.m_textureAsset = Loading::ResourceManager::DefaultType::FindAsset(field);
}
template <int kIndex>
void SetStored(CProjectorSystemDef& def, const Field& field) {
  def.m_stored[kIndex] = field.GetFloat32(0);
}

using D = CProjectorSystemDef;
using H = ProjectorTypeHandler;
// Searched from the top for each incoming field; an id without a row here is reported as
// unexpected and dropped.
constexpr ProjectorField kProjectorFields[] = {
    {H::kFieldId, SetId},
    {0x81728B86, SetTexture},              // TextureName
    {0x2CECF817, SetType},                 // Type
    {0x4DDB6A2B, SetFloat<&D::m_width>},   // Width
    {0xF2E1E039, SetFloat<&D::m_height>},  // Height
    {0xD67EB32F, SetFloat<&D::m_near>},    // Near
    {0x49BB6296, SetFloat<&D::m_far>},     // Far
    {H::kFieldIntensity, SetFloat<&D::m_intensity>},
    {H::kFieldStored0, SetStored<0>},
    {H::kFieldStored1, SetStored<1>},
    {H::kFieldEaseIn, SetFloat<&D::m_easeInTime>},
    {H::kFieldEaseOut, SetFloat<&D::m_easeOutTime>},
};

// World to the projector's view: axes right, up, front (the depth axis is the front).
CMatrix ProjectorView(const CMatrix& world) {
  // The world matrix keeps front in row 1 and up in row 2; they trade places here so that depth
  // becomes the third view axis.
  const CVector3 axes[3] = {world.GetRow(0), world.GetRow(2), world.GetRow(1)};
  const CVector3 position = world.GetRow(3);
  CMatrix view;
  for (int column = 0; column < 3; ++column) {
    view.m[0][column] = axes[column].x;
    view.m[1][column] = axes[column].y;
    view.m[2][column] = axes[column].z;
    // Inverts the placement by transposing its axes, which holds only for perpendicular axes of
    // unit length. With the position at x = 5 and right = (1, 0, 0) this stores -5, so the
    // projector's own position maps to 0.
    view.m[3][column] = -position.Dot(axes[column]);
  }
  view.m[0][3] = view.m[1][3] = view.m[2][3] = 0.0f;
  view.m[3][3] = 1.0f;
  return view;
}

}  // namespace

// ---- Definitions and their handler.

CProjectorSystemDef::~CProjectorSystemDef() {
  delete m_texture;
  m_texture = nullptr;
  m_textureAsset = nullptr;
  m_id = 0;
}

// Drops the previous definitions and only records the count; the array is made by the first
// BeginResource. A negative count is taken as 0.
void ProjectorTypeHandler::Notify(const Id& /*type*/, const Velmora::ResourceManager::NotifyParams& params) {
  Shutdown();
  m_numAnnounced = params.count > 0 ? params.count : 0;
}

bool ProjectorTypeHandler::BeginResource(const Id& /*type*/, int id) {
  if (!m_pDefs && m_numAnnounced > 0) {
    display::ScopedAllocLabel label("display/projector");
    // Sized once and never grown, so pointers to its entries stay good until Shutdown. A failed
    // allocation ends in the refusal below.
    m_pDefs = new (std::nothrow) CProjectorSystemDef[size_t(m_numAnnounced)];
    m_numBegun = 0;
  }
  if (!m_pDefs || m_numBegun >= m_numAnnounced) {
    SysPrintMsg("ProjectorTypeHandler: more resources than the %d announced; 0x%x ignored\n", m_numAnnounced,
                unsigned(id));
    m_pFilling = nullptr;
    return false;
  }
  m_pFilling = &m_pDefs[m_numBegun++];
  return true;
}

void ProjectorTypeHandler::ProcessField(const Id& /*type*/, int /*id*/, const Field& field) {
  if (!m_pFilling) return;
  const uint32_t fieldId = field.GetID();
  for (const ProjectorField& f : kProjectorFields) {
    if (f.id == fieldId) {
      f.apply(*m_pFilling, field);
      return;
    }
  }
  const char* text = System::StringTable::Find(int32_t(fieldId));
  SysPrintMsg("ProjectorTypeHandler::ProcessField() - Unexpected field 0x%08x (%s)\n", fieldId, text ? text : "(null)");
}

// The texture waits until all fields are in, so their order does not matter. Without an image none
// is made here, and Create passes over a definition that has no texture.
void ProjectorTypeHandler::EndResource(const Id& /*type*/, int /*id*/) {
  CProjectorSystemDef* def = m_pFilling;
  m_pFilling = nullptr;
  if (!def || !def->m_textureAsset) return;
  const SHAPE* image = GCRenderUtil::AssetImage(def->m_textureAssetId, 0);
  if (!image) return;
  display::ScopedAllocLabel label("display/projector");
  def->m_texture = new QelGL::TAR(image);
  // Keeps the image from repeating beyond its edges.
  def->m_texture->SetClampMode(QelGL::CM_CLAMP);
}

void ProjectorTypeHandler::Shutdown() {
  delete[] m_pDefs;
  m_pDefs = nullptr;
  m_pFilling = nullptr;
  m_numAnnounced = 0;
  m_numBegun = 0;
}

// ---- Class services.

void CProjector::InitClass() {
  if (s_pHandler) return;
  s_pHandler = new ProjectorTypeHandler;
  Velmora::ResourceManager::Register(*s_pHandler, Velmora::ResourceManager::Id("ProjectorType"));
}

void CProjector::FixupData() {
  // A level whose shutdown was skipped leaves its entries and texture: they go first, so the pool
  // keeps one of each.
  for (const char* name : kProjectorVariables) QelGL::DynamicLoader::UnRegisterVar(name);
  delete s_pDefaultTexture;
  g_texture_projection_matrix.GetSlot(0);
  QelGL::DynamicLoader::RegisterVar("CProjector::ProjectionInfo", g_ProjInfo);
  s_pDefaultTexture = new QelGL::TAR();
  g_QRV3ProjectionTexture = s_pDefaultTexture;
  QelGL::DynamicLoader::RegisterVar("gQRV3ProjectorTexture", g_QRV3ProjectionTexture);
  QelGL::DynamicLoader::RegisterVar("gQRVProjectorMatrix", &g_texture_projection_matrix);
}

// The handler itself stays registered, so definitions can be loaded again without another
// InitClass.
void CProjector::Shutdown() {
  if (s_pHandler) s_pHandler->Shutdown();
  g_QRV3ProjectionTexture = nullptr;
  delete s_pDefaultTexture;
  s_pDefaultTexture = nullptr;
  for (const char* name : kProjectorVariables) QelGL::DynamicLoader::UnRegisterVar(name);
}

CProjector* CProjector::Create(unsigned id, bool addToScene) {
  if (!s_pHandler) return nullptr;
  // With duplicate ids the first definition that has a texture wins.
  for (int32_t i = 0; i < s_pHandler->GetNumDefs(); ++i) {
    CProjectorSystemDef* def = s_pHandler->GetDef(i);
    // A type without a texture has nothing for the pass to bind.
    if (def->m_id != id || !def->m_texture) continue;
    display::ScopedAllocLabel label("display/projector");
    auto* projector = new (std::nothrow) CProjector(*def);
    if (projector && addToScene) CScene::Add(*projector, nullptr);
    return projector;
  }
  return nullptr;
}

// Returns null on every path, so a caller can clear its pointer with the result even when the
// deletion is only queued.
CProjector* CProjector::Destroy(CProjector* projector) {
  if (!projector) return nullptr;
  // A locked scene only queues the removal: the node must outlive the queue, so it goes through
  // the destructor queue, which calls Destroy again later.
  if (CScene::IsLocked()) {
    projector->MarkForDestruction(0);
    return nullptr;
  }
  CScene::Remove(*projector);
  delete projector;
  return nullptr;
}

// ---- One projector.

CProjector::CProjector(CProjectorSystemDef& def) : m_def(&def) {
  m_projection.GetSlot(0);
  CMatrix identity;
  identity.GetSlot(0);
  SetTMLocalToWorld(identity);
  SetSize(def.m_width, def.m_height, def.m_near, def.m_far);
  m_type = def.m_type;
  m_easeInTicks = def.m_easeInTime * kTicksPerSecond;
  m_easeOutTicks = def.m_easeOutTime * kTicksPerSecond;
  UpdateProjection();
}

void CProjector::UpdateProjection() {
  m_projection.Perspective(m_width * 0.5f, m_height * 0.5f, m_near, m_far);
  m_frustum.Set(m_width * 0.5f, m_height * 0.5f, m_near, m_far);
  m_frustum.Transform(GetTMLocalToWorld());
}

void CProjector::SetTMLocalToWorld(const CMatrix& world) {
  SceneNode::SetTMLocalToWorld(world);
  // Transform moves the frustum in place, so it is rebuilt in local space first; otherwise
  // successive moves would add up.
  m_frustum.Set(m_width, m_height, m_near, m_far);
  m_frustum.Transform(GetTMLocalToWorld());
}

void CProjector::BeginUpdate(float ticks) {
  QPROFILE("CProjector");
  SceneNode::BeginUpdate(ticks);
  UpdateEaseInOutAlpha(ticks);
}

void CProjector::PostUpdate(float ticks) {
  QPROFILE("CProjector");
  SceneNode::PostUpdate(ticks);
}

void CProjector::HandleEvent(ISubject* subject, ESubjectEvent event) {
  switch (event) {
    case SUBJECT_EVENT_1:
    case SUBJECT_EVENT_2:
      // A subject that is no scene node has no placement to follow and is ignored.
      if (const auto* node = dynamic_cast<const SceneNode*>(subject)) {
        const CMatrix world = node->GetTMLocalToWorld();
        SetTMLocalToWorld(world);
      }
      break;
    case SUBJECT_MARKED_FOR_DESTRUCTION:
    case SUBJECT_DESTROYED:
      Detach();
      MarkForDestruction(3);
      break;
    default:
      break;
  }
}

// Runs ease-in, then ease-out, then finished. With 30 ease-in ticks, 15 elapsed ticks leave 15 and
// give alpha 1 - 15/30 = 0.5.
void CProjector::UpdateEaseInOutAlpha(float ticks) {
  if (m_easeInTicks != 0.0f && m_easeState == EASE_NOT_STARTED) {
    m_easeState = EASE_IN;
    m_easeInLeft = m_easeInTicks;
  }
  if (m_easeState == EASE_IN) {
    m_easeInLeft -= ticks;
    m_easeAlpha = 1.0f - m_easeInLeft / m_easeInTicks;
    // Ease-out begins with the next update; ticks left over from this one are not carried across.
    if (!(m_easeInLeft > 0.0f)) {
      m_easeState = EASE_OUT;
      m_easeInLeft = 0.0f;
      m_easeOutLeft = m_easeOutTicks;
    }
    return;
  }
  // A zero ease-out time holds the alpha reached and also keeps the division below from dividing
  // by zero.
  if (m_easeOutTicks == 0.0f || m_easeState != EASE_OUT) return;
  if (m_easeOutLeft == 0.0f) m_easeOutLeft = m_easeOutTicks;
  m_easeOutLeft -= ticks;
  m_easeAlpha = m_easeOutLeft / m_easeOutTicks;
  if (!(m_easeOutLeft > 0.0f)) {
    m_easeState = EASE_FINISHED;
    m_easeOutLeft = 0.0f;
  }
}

void CProjector::StateSetup() {
  CMatrix viewProjection;
  viewProjection.Multiply(ProjectorView(GetTMLocalToWorld()), m_projection);
  CMatrix toTexture;
  // Applied after the projection, the shift adds half of w, so after the divide a point on the
  // projector's axis moves from 0 to 0.5, the middle of the texture.
  toTexture.BuildTrans(CVector3(0.5f, 0.5f, 0.0f));
  g_texture_projection_matrix.Multiply(viewProjection, toTexture);

  const SHAPE* image = m_def && m_def->m_texture ? m_def->m_texture->GetShape() : nullptr;
  // Swaps only when the image differs; a projector without an image leaves the last one in place.
  if (g_QRV3ProjectionTexture && image && g_QRV3ProjectionTexture->GetShape() != image) {
    g_QRV3ProjectionTexture->SwapShape(image);
    g_QRV3ProjectionTexture->SetClampMode(QelGL::CM_CLAMP);
  }

  // An intensity of 0 counts as 1, so it cannot switch a projector off. With alpha scale 1, ease
  // alpha 0.5 and intensity 1 the strength is 127.5.
  const float intensity = m_def && m_def->m_intensity != 0.0f ? m_def->m_intensity : 1.0f;
  const float info[8] = {1.0f, 1.0f, 1.0f, m_alphaScale * m_easeAlpha * intensity * 255.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  for (int i = 0; i < 8; ++i) g_ProjInfo[i] = info[i];
}
