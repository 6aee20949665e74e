// Drawing a compartment: visibility, culling and lights per view, one command per model.
#include "compartment/worldrendernode.h"

#include <algorithm>

#include "compartment/compartment.h"
#include "compartment/cull_local.h"
#include "display/camera.h"
#include "display/drawcontext.h"
#include "display/projector.h"
#include "gamerecords/gamesettings.h"
#include "gfx/shadowmanager.h"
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
  // Capping the factor at 1 keeps the bias from going below zero. With a factor of 0.4 and a fade
  // end of 100 the bias is 0.6 * 2.5 * 100 = 150; with a factor of 1 it is 0.
  const float z = std::min(RenderNodeFactory::ZoomFactor(*camera), 1.0f);
  c.SetFadeBias((1.0f - z) * 2.5f * c.GetFadeEnd());
}

// Left squared, since the callers only compare the results and a square root would not change
// their order.
float DistanceSquared(const CVector3& a, const CVector3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

CVector3 CameraPosition(const CDrawContext& context) {
  const CCamera* camera = context.GetCamera();
  return camera ? camera->GetPosition() : CVector3(0.0f, 0.0f, 0.0f);
}

CVector3 PositionOf(const SceneNode& node) {
  const CMatrix& m = node.GetTMLocalToWorld();
  return CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
}

// The model's bounding-sphere centre as stored: compartment models are placed in world space.
CVector3 SphereCentre(const QelGL::Model& model) {
  return CVector3(model.m_sphereCentre[0].get(), model.m_sphereCentre[1].get(), model.m_sphereCentre[2].get());
}

// Nearer to the camera first.
struct CProjectorSortPredicate {
  CVector3 camera;
  bool operator()(const CProjector* a, const CProjector* b) const {
    return DistanceSquared(camera, PositionOf(*a)) < DistanceSquared(camera, PositionOf(*b));
  }
};

}  // namespace

// Room for 128 up front: GatherProjectors clears the vector, which keeps its capacity, so a view
// allocates only when more than that pass its tests.
CWorldRenderNode::CWorldRenderNode() { m_projectors.reserve(128); }

CWorldRenderNode::~CWorldRenderNode() {
  if (CScene::IsNodeInScene(*this)) CScene::Remove(*this);
}

void CWorldRenderNode::Init(CCompartment* compartment) {
  m_pCompartment = compartment;
  if (!CScene::IsNodeInScene(*this)) CScene::Add(*this);
}

// Const for the node, yet it writes the fade bias and the culling frustum of the compartment. Draw
// and DrawProjectors rely on that: both call this before their own work in a view and go on with
// the values left here.
bool CWorldRenderNode::IsRenderNodeVisible(CDrawContext& context) const {
  if (!m_bDrawEnabled || !m_pCompartment || !m_pCompartment->GetImage()) return false;
  PartitionNode* root = CPT_Root(*m_pCompartment->GetImage());
  if (!root) return false;
  UpdateFadeOffset(*m_pCompartment, context);
  // g_Frustum is shared by all compartments, so it must be set for this one right before the box
  // test reads it.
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
  const CVector3 camera = CameraPosition(context);
  for (size_t i = 0; i < models.size(); ++i) {
    // An empty slot is skipped but keeps its index, so the models after it stay in the later bin
    // even when slot 0 is empty.
    if (!models[i]) continue;
    CDrawContext::DrawCommandElement* command = context.AllocateEmptyDrawCommand();
    if (!command) {
      // The view's commands are used up: the rest of the compartment is not filed.
      ReportNoFreeCommand("CWorldRenderNode");
      // A break, not a return, so that qProfileLeave below still matches the enter above. Commands
      // already filed stay filed.
      break;
    }
    command->m_matrix = m_TM;
    // Larger fade ends first within a bin, then farther models first.
    command->m_sortKey = c.GetFadeEnd();
    // With the camera at the origin and equal fade ends, centres at (3, 4, 0) and (0, 0, 10) give
    // keys 25 and 100, so within a bin the second model is drawn first.
    command->m_sortKey2 = DistanceSquared(SphereCentre(*models[i]), camera);
    command->m_data[0] = &c;
    command->m_data[1] = models[i];
    command->m_data[3] = reinterpret_cast<void*>(i);
    command->m_execute = DrawCompartment;
    context.AddPreAllocatedCommand(i == 0 ? kFirstModelBin : kOtherModelsBin, command);
  }
  qProfileLeave();
}

void CWorldRenderNode::DrawCompartment(CDrawContext& /*context*/, void** data) {
  static qProfileScope s_scope("Background");
  static qProfileScope s_draw("Model Draw");
  auto* c = static_cast<CCompartment*>(data[0]);
  if (!c) return;
  qProfile profile(s_scope);
  // The world releases a compartment only two frames after this stamp.
  c->SetLastDrawnFrame(QelGL::RenderContext::gCurrentFrameNumber);
  CCompartment::AddToLightCache(c);
  // Committed anew by each command, as commands of other compartments with other fade values may
  // have run in between. It has to come before the model is drawn.
  c->CommitFadeParameters();
  auto* model = static_cast<QelGL::Model*>(data[1]);
  if (!model) return;
  qProfile draw(s_draw);
  // Selector 0 draws the geometries the cull marked.
  model->Draw(model->GetOwnMatrix(), 0);
}

void CWorldRenderNode::GatherProjectors(CDrawContext& context) {
  m_projectors.clear();
  for (int i = 0; i < context.GetNumActiveProjectors(); ++i) {
    SceneNode* node = context.GetActiveProjector(i);
    CProjector* projector = node ? node->AsProjector() : nullptr;
    if (!projector || !projector->IsActive()) continue;
    const CVolFrustum& frustum = projector->GetFrustum();
    if (context.IsSphereInView(frustum.m_vCentre, frustum.m_fRadius)) m_projectors.push_back(projector);
  }
  // Stable, so projectors at equal distance keep the order of the active list.
  std::stable_sort(m_projectors.begin(), m_projectors.end(), CProjectorSortPredicate{CameraPosition(context)});
}

// Needs an image with a root node, which the visibility test in DrawProjectors has already made
// sure of.
int CWorldRenderNode::MarkNearestProjectors(CCompartment& compartment) {
  static qProfileScope s_scope("Cull Tree");
  qProfile profile(s_scope);
  PartitionNode* root = CPT_Root(*compartment.GetImage());
  int kept = 0;
  // Packs the list in place: kept never passes i, so no untested entry is overwritten. With A, B,
  // C where B misses, A takes number 0, B is tried as 1 and leaves kept alone, then C is tried as
  // 1 and moves to position 1. The list ends as A, C, C with kept 2, and only the first two
  // entries count.
  for (size_t i = 0; i < m_projectors.size() && kept < kMaxProjectors; ++i) {
    // Position k marks its geometries with bit k + 1, the part-mask bit its pass draws.
    compartment.ProjectionsCullTreeNodes(root, kept, m_projectors[i]->GetFrustum().m_Planes, 0x3F);
    if (root->m_flags & (uint32_t(PARTITION_PROJECTOR_0) << kept)) m_projectors[size_t(kept++)] = m_projectors[i];
  }
  return kept;
}

void CWorldRenderNode::DrawProjectors(CDrawContext& context, CCompartment* compartment) {
  static qProfileScope s_scope("DrawProjectors");
  // The compartment is compared before the visibility call, so a call for another compartment
  // leaves the fade bias and the frustum untouched.
  if (!compartment || compartment != m_pCompartment || !IsRenderNodeVisible(context)) return;
  if (g_GameSettings.IsMultiplayer()) return;
  const auto& models = compartment->GetModels();
  if (models.empty() || !models[0]) return;
  qProfile profile(s_scope);

  GatherProjectors(context);
  const int kept = MarkNearestProjectors(*compartment);
  if (kept == 0) return;

  CDrawContext::DrawCommandElement* setup = context.AllocateEmptyDrawCommand();
  // Without the setup no pass is filed either, as the passes come after the selection it computes.
  if (!setup) {
    ReportNoFreeCommand("CWorldRenderNode");
    return;
  }
  setup->m_execute = SetupExecuteDrawProjectors;
  setup->m_data[0] = compartment;
  context.AddPreAllocatedCommand(kProjectorSetupBin, setup);
  // Numbers start at 1 because selector 0 is the ordinary draw. The third nearest projector has j
  // = 3: it sits at m_projectors[2], uses shadow slot 2 and draws the parts with mask bit 3.
  for (int j = 1; j <= kept; ++j) {
    CProjector* projector = m_projectors[size_t(j - 1)];
    CShadowManager::GetSingleton()->Set(j - 1, projector->GetShadowCaster());
    CDrawContext::DrawCommandElement* command = context.AllocateEmptyDrawCommand();
    if (!command) {
      // Passes are filed nearest first, so running out here costs the farthest projectors theirs.
      ReportNoFreeCommand("CWorldRenderNode");
      return;
    }
    command->m_execute = ExecuteDrawProjectors;
    command->m_data[0] = compartment;
    command->m_data[1] = models[0];
    command->m_data[2] = reinterpret_cast<void*>(intptr_t(j));
    command->m_data[3] = projector;
    // All keys 0: within the bin the last filed runs first.
    context.AddPreAllocatedCommand(kProjectorBin, command);
  }
}

void CWorldRenderNode::SetupExecuteDrawProjectors(CDrawContext& /*context*/, void** data) {
  static qProfileScope s_scope("SetupExecuteDrawProjectors");
  auto* c = static_cast<CCompartment*>(data[0]);
  if (!c || !c->GetImage()) return;
  qProfile profile(s_scope);
  PartitionNode* root = CPT_Root(*c->GetImage());
  {
    static qProfileScope s_select("SelectComputation");
    qProfile select(s_select);
    // Covers all five numbers, because the command data does not carry how many projectors were
    // kept.
    for (int k = 0; k < kMaxProjectors; ++k) c->SelectProjectionComputation(root, k);
  }
  {
    static qProfileScope s_primers("DisablePrimers");
    qProfile primers(s_primers);
    CCompartment::ForceDisablePrimers(int(reinterpret_cast<intptr_t>(data[1])));
  }
  static qProfileScope s_primer("OpaquePrimer");
  qProfile primer(s_primer);
  c->CommitFadeParameters();
}

void CWorldRenderNode::ExecuteDrawProjectors(CDrawContext& /*context*/, void** data) {
  static qProfileScope s_scope("ExecuteDrawProjectors");
  static qProfileScope s_setup("Projector Setup");
  static qProfileScope s_draw("Model Draw");
  static qProfileScope s_cleanup("Projector Cleanup");
  auto* model = static_cast<QelGL::Model*>(data[1]);
  auto* projector = static_cast<CProjector*>(data[3]);
  // Checked before StateSetup, so that setup and cleanup stay paired.
  if (!model || !projector) return;
  qProfile profile(s_scope);
  {
    qProfile setup(s_setup);
    projector->StateSetup();
  }
  {
    qProfile draw(s_draw);
    // Has to run between setup and cleanup, while the projector's state is in force. The number
    // picks the parts that MarkNearestProjectors marked for this projector.
    model->Draw(model->GetOwnMatrix(), unsigned(reinterpret_cast<intptr_t>(data[2])));
  }
  qProfile cleanup(s_cleanup);
  projector->StateCleanup();
}
