/*
 * Draws rigid meshes in two stages. Draw tests distance, visibility and view filter, works out a
 * fade and files up to two commands, one per model. ExecuteDraw runs later, when the context
 * executes its bins, and takes node, model, index and fade back out of the command's data slots.
 * The commands hold bare pointers, so node and model must live until the bins have run. Fading and
 * culling use the zoomed squared distance, sorting the unzoomed one.
 */
#include "scene/rigidrendernode.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "corelib/sysprint.h"
#include "display/camera.h"
#include "display/drawcontext.h"
#include "display/globalcolormodifier.h"
#include "display/light.h"
#include "gfx/refraction.h"
#include "gfxlib/model.h"
#include "gfxlib/profile.h"
#include "scene/rendernodefactory.h"
#include "scene/scene.h"
#include "staticmesh/staticmesh.h"

namespace {

float DistanceSquared(const CVector3& a, const CVector3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// The player whose camera the context draws for; -1 for a camera that serves no player.
int ViewingPlayer(const CDrawContext& context) {
  const CCamera* camera = context.GetCamera();
  return camera ? int(camera->m_playerIndex) : -1;
}

// Command data slots are void pointers, so the float travels as its 32 bits inside one and
// FloatFromBits restores it exactly. The result is a number, not an address, and must not be
// dereferenced.
void* FloatBits(float f) { return reinterpret_cast<void*>(uintptr_t(std::bit_cast<uint32_t>(f))); }
float FloatFromBits(void* p) { return std::bit_cast<float>(uint32_t(reinterpret_cast<uintptr_t>(p))); }

}  // namespace

void CRigidRenderNode::InitClass() {}

CRigidRenderNode::~CRigidRenderNode() {
  if (CScene::IsNodeInScene(*this)) CScene::Remove(*this);
}

void CRigidRenderNode::Init(CStaticMesh* mesh) {
  m_pMesh = mesh;
  // For a rigid node Add only raises m_bInScene; the scene then finds the node through its pool,
  // not through its linked list.
  if (!CScene::IsNodeInScene(*this)) CScene::Add(*this);
}

// Everything is kept in squares, so no draw needs a square root. With distances 10 and 20 the span
// is 400 - 100 = 300, and a node at distance 15 gets a fade of 1 - (225 - 100) / 300, about 0.58.
void CRigidRenderNode::SetDistanceFadeValues(float nearDistance, float farDistance) {
  const float span = farDistance * farDistance - nearDistance * nearDistance;
  if (span == 0.0f) {
    SysPrintMsg("CRigidRenderNode: fade distances %g and %g leave nothing to fade over; kept %g and %g\n", nearDistance,
                farDistance, m_fadeStart, m_fadeEnd);
    return;
  }
  m_fadeStart = nearDistance;
  m_fadeEnd = farDistance;
  m_fadeScale = 1.0f / span;
}

bool CRigidRenderNode::ZoomedDistanceSquared(const CDrawContext& context, float& d2, float& unscaled) const {
  const CCamera* camera = context.GetCamera();
  if (!camera) return false;
  unscaled = DistanceSquared(m_TM.GetRow(3), camera->GetPosition());
  d2 = unscaled * RenderNodeFactory::ZoomFactor(*camera);
  return true;
}

bool CRigidRenderNode::IsRenderNodeVisible(CDrawContext& context) const {
  if (!m_bDrawEnabled) return false;
  float d2 = 0.0f, unscaled = 0.0f;
  // The negated test also turns away a distance that is not a number, since no comparison with one
  // holds. A node exactly at the far distance is out.
  if (!ZoomedDistanceSquared(context, d2, unscaled) || !(d2 < m_fadeEnd * m_fadeEnd)) return false;
  return !m_pMesh || m_pMesh->_IsVisible(context, m_TM);
}

// The first matching flag wins: a mesh that is both refractive and glowing goes to the refraction
// bin.
int CRigidRenderNode::BinFor(CDrawContext& context, uint32_t flags, int otherwise) const {
  if (flags & StaticMesh::kRefractive) {
    CRefraction::GetScreenThisFrame(context);
    return RENDERBIN_REFRACTION;
  }
  if (flags & StaticMesh::kGlow) return RENDERBIN_GLOW;
  if (flags & StaticMesh::kOwnerPrimaryBin) return m_eRenderBin;
  if (flags & StaticMesh::kOwnerViewBin35)
    return ViewingPlayer(context) == int(m_uViewport) ? int(RENDERBIN_PLAYER_WEAPON_CARD) : m_eRenderBin;
  return otherwise;
}

void CRigidRenderNode::FileModel(CDrawContext& context, int index, float fade, float key, int bin) {
  CDrawContext::DrawCommandElement* command = context.AllocateEmptyDrawCommand();
  if (!command) {
    ReportNoFreeCommand("CRigidRenderNode");
    return;
  }
  command->m_execute = ExecuteDraw;
  command->m_data[0] = this;
  command->m_data[1] = m_pMesh->GetModel(index);
  command->m_data[2] = reinterpret_cast<void*>(intptr_t(index));
  command->m_data[3] = FloatBits(fade);
  // The command gets its own copy of the matrix, so ExecuteDraw can shift it for one view without
  // moving the node.
  command->m_matrix = m_TM;
  command->m_sortKey = key;
  context.AddPreAllocatedCommand(bin, command);
}

void CRigidRenderNode::Draw(CDrawContext& context) {
  if (!m_bDrawEnabled || !m_pMesh) return;
  float d2 = 0.0f, unscaled = 0.0f;
  if (!ZoomedDistanceSquared(context, d2, unscaled) || !(d2 < m_fadeEnd * m_fadeEnd)) return;
  if (!m_pMesh->_IsVisible(context, m_TM) || !PassesViewFilter(context)) return;

  // With the default 10000 and 10100, a node at 10050 gets 1 - 1002500 / 2010000, about 0.5.
  // Nearer than the near distance the expression exceeds 1, hence the clamp.
  const float distanceFade = std::clamp(1.0f - (d2 - m_fadeStart * m_fadeStart) * m_fadeScale, 0.0f, 1.0f);
  const float fade = m_fader.FadeValue() * m_fPenetrationFade * distanceFade;
  const uint32_t flags = m_pMesh->GetFlags();
  if (m_pMesh->GetModel(0)) {
    const int bin = fade < kOpaqueAlpha ? RENDERBIN_OPAQUE_FADING : RENDERBIN_OPAQUE_FULL_FADE;
    FileModel(context, 0, fade, 0.0f, BinFor(context, flags, bin));
  }
  // Bins run in descending key order: second models draw far to near.
  if (m_pMesh->GetModel(1)) FileModel(context, 1, fade, unscaled, BinFor(context, flags, RENDERBIN_TRANSLUCENT_SORTED));
}

void CRigidRenderNode::ExecuteDraw(CDrawContext& context, void** data) {
  static qProfileScope s_scope("XRigidBody draw");
  auto* node = static_cast<CRigidRenderNode*>(data[0]);
  auto* model = static_cast<QelGL::Model*>(data[1]);
  if (!node || !node->m_pMesh || !model) return;
  qProfile profile(s_scope);
  CStaticMesh& mesh = *node->m_pMesh;
  const float fade = FloatFromBits(data[3]);

  CDrawContext::DrawCommandElement* command = context.GetCurrentCommand();
  // The offset goes into the command's matrix only, so the view of the player at m_uViewport sees
  // the mesh at its true place.
  if (command && ViewingPlayer(context) != int(node->m_uViewport)) {
    command->m_matrix.m[3][0] += node->m_viewOffset.x;
    command->m_matrix.m[3][1] += node->m_viewOffset.y;
    command->m_matrix.m[3][2] += node->m_viewOffset.z;
  }

  const bool plain = !mesh.IsLightingEnabled() && !node->m_fader.AreFading() && node->m_fPenetrationFade >= 1.0f;
  const intptr_t computation = plain ? 3 : 4;
  const float alpha = fade * node->m_fPenetrationFade;
  GlobalColorModifier::SetScale(CNormColor{1.0f, 1.0f, 1.0f, alpha});
  mesh.SetTranslucent(alpha < kOpaqueAlpha || node->m_fPenetrationFade < 1.0f);

  const CVector3 sphereCentre(model->m_sphereCentre[0].get(), model->m_sphereCentre[1].get(),
                              model->m_sphereCentre[2].get());
  // The light is sampled at the node's own position, without the view offset, so the mesh is lit
  // alike in every view.
  const CVector3 centre = TransformPoint(sphereCentre, node->m_TM);
  const float* irradiance = mesh.IsIrradianceLightingEnabled() ? node->m_lightVolumes.GetVolume(centre, true) : nullptr;
  CLight::SetLightBlock(const_cast<float*>(irradiance), centre, model->m_sphereRadius.get(), &context, 1.0f,
                        mesh.IsLightingEnabled() ? USE_DYNAMIC_LIGHTS : NO_DYNAMIC_LIGHTS);

  void* meshData[4] = {&mesh, reinterpret_cast<void*>(computation), nullptr, data[2]};
  mesh.DrawMeshEx(context, meshData, model);
  // The colour scale is global: left as it was, this node's alpha would carry over into later
  // draws.
  GlobalColorModifier::SetScale(CNormColor{1.0f, 1.0f, 1.0f, 1.0f});
}
