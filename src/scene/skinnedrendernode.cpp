// Skinned nodes. The body pass goes into bin 0 while drawing a shadow texture, else the primary
// bin for an opaque character and the secondary bin for a fading one; the translucent pass goes
// into the secondary bin keyed by depth, so farther characters draw first.
#include "scene/skinnedrendernode.h"

#include <cmath>
#include <cstring>

#include "anim/posemesh.h"
#include "character/skeleton.h"
#include "corelib/byteorder.h"
#include "display/camera.h"
#include "display/drawcontext.h"
#include "display/light.h"
#include "display/projector.h"
#include "gfxlib/computationindex.h"
#include "gfxlib/geoprimstate.h"
#include "gfxlib/model.h"
#include "gfxlib/profile.h"
#include "gfxlib/viewport.h"
#include "object/soldierobject.h"
#include "scene/scene.h"
#include "scene/skinnedrendernodehost.h"
#include "volume/volume.h"

namespace {

constexpr float kInvisibleFade = 0.01f;
constexpr int kShadowBin = 0;
constexpr int kReferenceBone = 1;
constexpr char kGeoPrimStatePrefix[] = "GeoPrimState";

CVector3 SphereCentre(const QelGL::Model& model) {
  return CVector3(model.m_sphereCentre[0], model.m_sphereCentre[1], model.m_sphereCentre[2]);
}

bool StartsWith(const char* name, const char* prefix, size_t length) {
  return name && std::strncmp(name, prefix, length) == 0;
}

// The two fades multiply, so 0.5 and 0.5 give 0.25, and either one at zero hides the character.
float HostFade(const ISkinnedRenderNodeHost& host) { return host.FadeValue() * host.PenetrationFadeValue(); }

// A body pass takes the shadow flag into its texture switch; a translucent pass also turns
// blending on, which stays on the mesh's states for later body passes. The computation index
// picks the skin's shadow or normal block. The walk ends at the first other variable once both
// kinds were seen (the table is in name order).
void SetMeshVariables(QelGL::Model& model, bool shadow, bool bodyPass) {
  bool seenState = false, seenIndex = false;
  for (QelGL::Model::Variable& variable : model.GetVariables()) {
    const char* name = variable.GetName();
    if (StartsWith(name, kGeoPrimStatePrefix, sizeof kGeoPrimStatePrefix - 1)) {
      seenState = true;
      // The kind counts as seen even when this entry can't be written, so the walk can still end
      // early.
      if (!variable.IsModifiable() || !variable.GetData()) continue;
      auto* state = static_cast<QelGL::GeoPrimState*>(variable.GetData());
      // Written on every pass, so a normal draw turns textures back on after a shadow draw of the
      // same model.
      state->SetTextureEnable(!shadow);
      if (!bodyPass) {
        state->SetAlphaBlendMode(QelGL::ABM_BLEND);
        state->SetTransparencyMethod(QelGL::TM_ALPHA);
      }
    } else if (StartsWith(name, ComputationIndex::kVariableName, sizeof ComputationIndex::kVariableName - 1)) {
      seenIndex = true;
      if (!variable.IsModifiable() || !variable.GetData()) continue;
      // The index is stored big-endian whatever the byte order of the machine.
      corelib::StoreBE<uint16_t>(variable.GetData(),
                                 shadow ? ComputationIndex::kSkinShadow : ComputationIndex::kSkinNormal);
    } else if (seenState && seenIndex) {
      break;
    }
  }
}

}  // namespace

// Tells whether a sphere touches the near plane or one of the four side planes. False covers both
// wholly inside and wholly outside, so it is no visibility test. With nearDist 1 and r 0.5, a
// centre at depth 1.25 is 0.25 from the near plane and gives true.
bool ClipSphere(const MATRIX4& m, const COORD3& c, float nearDist, float r, float& z) {
  const CVector3 p(c.x * m.m[0][0] + c.y * m.m[1][0] + c.z * m.m[2][0] + m.m[3][0],
                   c.x * m.m[0][1] + c.y * m.m[1][1] + c.z * m.m[2][1] + m.m[3][1],
                   c.x * m.m[0][2] + c.y * m.m[1][2] + c.z * m.m[2][2] + m.m[3][2]);
  // Set before the first return, because TranslucentDepth ignores the result and needs only this
  // depth.
  z = p.z;
  auto straddles = [r](float d) { return -r <= d && d <= r; };
  if (straddles(p.z - nearDist)) return true;
  const float(*projection)[4] = QelGL::ViewPort::gpProjectionMatrix;
  if (!projection) return false;  // no projection set up yet: only the near plane is known
  const float a = projection[0][0], b = projection[1][1];
  // Dividing by the length of the plane's normal turns the value into a true distance. With a = 1,
  // x = 3 and z = 4 it is -1 / 1.414, about -0.71, so a radius of 1 touches the plane and 0.5 does
  // not.
  const float na = std::sqrt(a * a + 1.0f), nb = std::sqrt(b * b + 1.0f);
  return straddles((a * p.x - p.z) / na) || straddles((-a * p.x - p.z) / na) || straddles((b * p.y - p.z) / nb) ||
         straddles((-b * p.y - p.z) / nb);
}

CSkinnedRenderNode::~CSkinnedRenderNode() {
  if (m_bInScene) CScene::Remove(*this);
  for (int level = kNumLODs - 1; level >= 0; --level) m_LODMeshes[level].reset();
  m_currentMesh.reset();
}

void CSkinnedRenderNode::Init(ISkinnedRenderNodeHost* host) {
  m_pHost = host;
  m_characterShadow.SetShadowCaster(host);
  m_characterShadow.SetAlphaScale(1.0f);
  // Comes last, so the node joins the scene with its host and shadow caster already set.
  CScene::Add(*this);
}

void CSkinnedRenderNode::BindMeshLOD(MeshPointer mesh, SKIN_LOD level) {
  if (level < SKIN_LOD_0 || level >= kNumLODs) return;
  if (m_LODMeshes[level] != mesh) m_LODMeshes[level] = std::move(mesh);
  // Levels 3 and 4 don't count: a soldier may have no mesh there, and _DrawInternal handles that
  // case.
  m_bComplete = m_LODMeshes[0] && m_LODMeshes[1] && m_LODMeshes[2];
  // Binding also selects the level, even with an empty pointer. Binding an empty mesh at level 3
  // leaves m_currentMesh empty, which leads a soldier to its billboard.
  m_selectedLOD = level;
  if (m_currentMesh != m_LODMeshes[level]) m_currentMesh = m_LODMeshes[level];
}

const CSkinnedRenderNode::MeshPointer& CSkinnedRenderNode::GetLODMesh(SKIN_LOD level) const {
  // An empty pointer that outlives the call, so that a level out of range can still be answered by
  // reference.
  static const MeshPointer s_none;
  return level >= SKIN_LOD_0 && level < kNumLODs ? m_LODMeshes[level] : s_none;
}

bool CSkinnedRenderNode::_IsVisible(CDrawContext& context) const {
  if (!m_bDrawEnabled) return false;
  // Comes after the draw switch, which therefore still wins, but skips the view filter, the host
  // check and the bounds.
  if (m_bAlwaysVisible) return true;
  if (!PassesViewFilter(context) || !m_pHost) return false;
  const CMatrix& world = m_pHost->GetTMLocalToWorld();
  // The world volume is refreshed from the host's current matrix on each test; without a local
  // volume it is used as it stands.
  if (m_pLocalVisualVolume && m_pWorldVisualVolume) m_pWorldVisualVolume->TransformedCopy(*m_pLocalVisualVolume, world);
  if (m_pWorldVisualVolume) return m_pWorldVisualVolume->TestVisibility(context);
  const QelGL::Model* model = m_currentMesh ? m_currentMesh->GetModel() : nullptr;
  // Nothing to bound the character by: the draw decides (a soldier's billboard, or nothing).
  if (!model) return true;
  return context.IsSphereInView(TransformPoint(SphereCentre(*model), world), model->m_sphereRadius);
}

void CSkinnedRenderNode::DrawMeshLOD() {
  const MeshPointer* chosen = &m_LODMeshes[m_selectedLOD];
  // Level 4 wins over the shadow's request for level 2. m_selectedLOD is left alone, so after a
  // shadow pass at level 0 uses mesh 2, the next normal draw picks mesh 0 again.
  if (m_selectedLOD == SKIN_LOD_4)
    chosen = &m_LODMeshes[SKIN_LOD_4];
  else if (m_flags & kUseLOD2)
    chosen = &m_LODMeshes[SKIN_LOD_2];
  if (m_currentMesh != *chosen) m_currentMesh = *chosen;
}

void CSkinnedRenderNode::Draw(CDrawContext& context) {
  if (_IsVisible(context)) _DrawInternal(context);
}

void CSkinnedRenderNode::File(CDrawContext& context, int bin, const CMatrix& world, uint32_t flags, float key) {
  CDrawContext::DrawCommandElement* command = context.AllocateEmptyDrawCommand();
  if (!command) return;  // the context is full this frame
  // The matrix and flags are copied, but the host, mesh and node go in as plain pointers and must
  // stay alive until DrawMesh has run.
  command->m_matrix = world;
  command->m_sortKey = key;
  command->m_execute = DrawMesh;
  command->m_data[0] = m_pHost;
  command->m_data[1] = m_currentMesh.get();
  command->m_data[2] = reinterpret_cast<void*>(uintptr_t(flags));
  command->m_data[3] = this;  // whose shadow's alpha scale a shadow pass takes
  context.AddPreAllocatedCommand(bin, command);
}

float CSkinnedRenderNode::TranslucentDepth(CDrawContext& context, const CMatrix& world) const {
  CMatrix bone = world;
  // Measures from the reference bone when the skeleton has one, else from the host's origin. Both
  // m_pHost and m_currentMesh must be set, as _DrawInternal has checked by then.
  if (const CMatrix* local = m_pHost->GetSkeletonMatrix(kReferenceBone)) bone.Multiply(*local, world);
  const CVector3 point = bone.GetRow(3);
  const QelGL::Model* model = m_currentMesh->GetModel();
  const float radius = model ? float(model->m_sphereRadius) : 0.0f;
  CCamera* camera = context.GetCamera();
  if (!camera) return 0.0f;
  MATRIX4 worldToCamera;
  std::memcpy(worldToCamera.m, camera->GetTMWorldToCamera().m, sizeof worldToCamera.m);
  float z = 0.0f;
  ClipSphere(worldToCamera, COORD3{point.x, point.y, point.z}, camera->m_near, radius, z);
  return z;
}

void CSkinnedRenderNode::_DrawInternal(CDrawContext& context) {
  if (!m_pHost) return;
  const float alpha = HostFade(*m_pHost);
  if (alpha < kInvisibleFade) return;
  // Picks m_currentMesh for this pass, so it has to run before the mesh is tested or filed.
  DrawMeshLOD();
  const CMatrix& world = m_pHost->GetTMLocalToWorld();
  CSoldierObject* soldier = m_pHost->AsSoldierObject();

  // Without a mesh nothing is filed: a soldier shows its billboard at level 3 and nothing at level
  // 4, with the weapon hidden in both. The branch for a present mesh undoes this when the soldier
  // comes closer.
  if (!m_currentMesh) {
    if (soldier && m_selectedLOD == SKIN_LOD_3) {
      soldier->DrawNPCBillboard(context);
      soldier->HideWeapon(true);
    } else if (soldier && m_selectedLOD == SKIN_LOD_4) {
      soldier->HideNPCBillboardMesh();
      soldier->HideWeapon(true);
    }
    return;
  }
  if (soldier) {
    soldier->HideNPCBillboardMesh();
    soldier->HideWeapon(false);
  }

  const bool asShadow = (m_flags & kDrawingAsShadow) != 0;
  // Any fade below 1 counts as fading, so 0.99 already goes to the secondary bin.
  const int bodyBin = asShadow ? kShadowBin : alpha >= 1.0f ? m_eRenderBin : m_eSecondRenderBin;
  File(context, bodyBin, world, m_flags | kBodyPass, 0.0f);
  if (m_currentMesh->HasTranslucentParts() && !asShadow)
    File(context, m_eSecondRenderBin, world, m_flags & ~kBodyPass, TranslucentDepth(context, world));
}

void CSkinnedRenderNode::DrawMesh(CDrawContext& context, void** data) {
  static qProfileScope s_scope("Skinned draw");
  qProfile profile(s_scope);
  auto* host = static_cast<ISkinnedRenderNodeHost*>(data[0]);
  if (!host) return;
  // Runs when the command is executed, not when it is filed, so the skeleton is prepared just
  // before its use.
  if (Dornal::Character::Skeleton* skeleton = host->GetSkeleton()) skeleton->PrepForSkinning();
  auto* mesh = static_cast<Dornal::Anim::Pose::Mesh*>(data[1]);
  if (!mesh) return;
  const uint32_t flags = uint32_t(reinterpret_cast<uintptr_t>(data[2]));
  const bool shadow = (flags & kDrawingAsShadow) != 0;
  // Both early returns lie above this call, so PreMeshDraw is always matched by PostMeshDraw.
  host->PreMeshDraw();
  QelGL::Model* model = mesh->GetModel();

  if (!shadow) {
    CMatrix matrix;
    matrix.GetSlot(0);
    // Lights the character where the command was filed, using the matrix stored then instead of
    // asking the host again.
    if (const CDrawContext::DrawCommandElement* command = context.GetCurrentCommand()) matrix = command->m_matrix;
    const CVector3 centre = model ? TransformPoint(SphereCentre(*model), matrix) : matrix.GetRow(3);
    const float radius = model ? float(model->m_sphereRadius) : 0.0f;
    float* block =
        host->IsIrradianceLightingEnabled() ? reinterpret_cast<float*>(host->GetLightVolume(centre)) : nullptr;
    CLight::SetLightBlock(block, centre, radius, &context, HostFade(*host),
                          host->IsDynamicLightingEnabled() ? USE_DYNAMIC_LIGHTS : NO_DYNAMIC_LIGHTS);
  } else {
    const auto* own = static_cast<const CSkinnedRenderNode*>(data[3]);
    // The shadow's own scale multiplies the host's fade: a scale of 0.5 and a fade of 0.8 give
    // 0.4, so a fading character's shadow fades with it.
    const float shadowAlpha = own ? own->m_characterShadow.GetAlphaScale() : 1.0f;
    CLight::SetLightBlock(nullptr, host->GetTMLocalToWorld().GetRow(3), 0.0f, nullptr, shadowAlpha * HostFade(*host),
                          USE_DYNAMIC_LIGHTS);
  }

  mesh->m_shadow = shadow ? 1 : 0;
  if (model) SetMeshVariables(*model, shadow, (flags & kBodyPass) != 0);
  mesh->Draw(context, flags);
  host->PostMeshDraw();
}

void CSkinnedRenderNode::DrawAsShadow(CDrawContext& context, int slot) {
  static qProfileScope s_scope("DrawAsShadow");
  qProfile profile(s_scope);
  // Calls _DrawInternal directly, so neither the draw switch nor the view test applies to a
  // shadow. File copies the flags into its commands, which is why the bits can be cleared before
  // those commands run.
  m_flags |= kDrawingAsShadow | kUseLOD2;
  _DrawInternal(context);
  m_flags &= ~(kDrawingAsShadow | kUseLOD2);
  if (CProjector* projector = m_characterShadow.GetProjector()) projector->SetTexture(context.GetShadowTexture(slot));
}
