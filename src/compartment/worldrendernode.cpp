// Drawing a compartment: visibility, culling and lights per view, one command per model.
#include "compartment/worldrendernode.h"

#include <algorithm>

#include "compartment/compartment.h"
#include "compartment/cull.h"
#include "game_logic/gamesettings.h"
#include "display/camera.h"
#include "display/drawcontext.h"
#include "gfxlib/model.h"
#include "gfxlib/profile.h"
#include "gfxlib/rendercontext.h"
#include "scene/rendernodefactory.h"
#include "scene/scene.h"

namespace {

// Zoomed in, the world is seen further: up to 2.5 times the fade end beyond it. In multiplayer
// the offset keeps its last value.
void UpdateFadeOffset(CCompartment& c, const CDrawContext& context) {
  const CCamera* camera = context.GetCamera();
  if (!camera || g_GameSettings.IsMultiplayer()) return;
  const float z = std::min(RenderNodeFactory::ZoomFactor(*camera), 1.0f);
  c.SetFadeBias((1.0f - z) * 2.5f * c.GetFadeEnd());
}

}  // namespace

CWorldRenderNode::~CWorldRenderNode() {
  if (CScene::IsNodeInScene(*this)) CScene::Remove(*this);
}

void CWorldRenderNode::Init(CCompartment* compartment) {
  m_pCompartment = compartment;
  if (!CScene::IsNodeInScene(*this)) CScene::Add(*this);
}

bool CWorldRenderNode::IsRenderNodeVisible(CDrawContext& context) const {
  if (!m_bDrawEnabled || !m_pCompartment || !m_pCompartment->GetImage()) return false;
  PartitionNode* root = CPT_Root(*m_pCompartment->GetImage());
  if (!root) return false;
  UpdateFadeOffset(*m_pCompartment, context);
  m_pCompartment->SetCullingFrustum(context);
  // All ten planes of the frustum.
  return CullBox(root->m_box, CCompartment::g_Frustum.m_planes, 0x3FF) >= 0;
}

void CWorldRenderNode::Draw(CDrawContext& context) {
  static qProfileScope s_scope("Background");
  if (!IsRenderNodeVisible(context)) return;
  qProfileEnter(s_scope);
  CCompartment& c = *m_pCompartment;
  c.RebindTextures(context);
  // The visibility test above has set the fade offset and the culling frustum for this view.
  c.SetCullingAntiFrustum(context);
  c.CacheLights(context);
  const auto& models = c.GetModels();
  for (size_t i = 0; i < models.size(); ++i) {
    if (!models[i]) continue;
    CDrawContext::DrawCommandElement* command = context.AllocateEmptyDrawCommand();
    if (!command) break;  // the view's commands are used up: the rest is not filed
    command->m_matrix = m_TM;
    // Larger fade ends first within a bin.
    command->m_sortKey = c.GetFadeEnd();
    command->m_sortKey2 = 0.0f;
    command->m_data[0] = &c;
    command->m_data[1] = models[i];
    command->m_data[3] = reinterpret_cast<void*>(i);
    command->m_execute = DrawCompartment;
    context.AddPreAllocatedCommand(i == 0 ? kFirstModelBin : kOtherModelsBin, command);
  }
  qProfileLeave();
}

void CWorldRenderNode::DrawCompartment(CDrawContext& /*context*/, void** data) {
  auto* c = static_cast<CCompartment*>(data[0]);
  if (!c) return;
  // The world releases a compartment only two frames after this stamp.
  c->SetLastDrawnFrame(QelGL::RenderContext::gCurrentFrameNumber);
  CCompartment::AddToLightCache(c);
  c->CommitFadeParameters();
  static qProfileScope s_scope("Model Draw");
  auto* model = static_cast<QelGL::Model*>(data[1]);
  if (!model) return;
  qProfileEnter(s_scope);
  // Selector 0 draws the geometries the cull marked.
  model->Draw(model->GetOwnMatrix(), 0);
  qProfileLeave();
}

void CWorldRenderNode::DrawProjectors(CDrawContext& context, CCompartment* compartment) {
  if (!compartment || compartment != m_pCompartment || !IsRenderNodeVisible(context)) return;
  // Projectors carry no frustum yet, so none can touch the compartment: nothing is filed.
}
