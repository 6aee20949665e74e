// Each step's update of a compartment and each draw's culling of its partition tree: the view
// frustum, the occluders' anti-frustums and the lights that reach each leaf.
#include <algorithm>
#include <cmath>

#include "compartment/compartment.h"
#include "compartment/cull_local.h"
#include "compartment/lightcache_local.h"
#include "compartment/occluder.h"
#include "compartment/worldrendernode.h"
#include "corelib/byteorder.h"
#include "corelib/math_plane.h"
#include "display/camera.h"
#include "display/drawcontext.h"
#include "display/light.h"
#include "gamerecords/loophooks.h"
#include "gfxlib/profile.h"
#include "gfxlib/rendercontext.h"
#include "scene/scene.h"

// Decides for each draw which geometry of a compartment is shown and which lights and projectors
// reach it, and steps the compartment's animations on each update. SetCullingFrustum and
// SetCullingAntiFrustum fill the static frustums, so they have to run before CacheLights, whose
// tree walk tests boxes against them. CacheLights publishes the chosen lights in ms_pLights for
// the length of that walk, and CullTreeNodes and CullLeaf write the outcome into geometry flags,
// node flags and model variables. The projector methods walk the same tree with flag bits of their
// own. Since the frustums are static but the far plane depends on one compartment's fade end, they
// need refilling before another compartment is culled.
CFrustum CCompartment::g_Frustum;
CFrustum CCompartment::g_AntiFrustum[kMaxAntiFrustums];
// Entry j of the frustum, trigger and mask arrays belongs together. The frustum and mask of an
// entry that is not triggered may be left from an earlier draw and must not be read.
bool CCompartment::g_AntiFrustumTriggered[kMaxAntiFrustums] = {};
uint32_t CCompartment::g_AntiFrustumMask[kMaxAntiFrustums] = {};
const CompartmentLight* CCompartment::ms_pLights[4] = {};
// While set, both frustum setups return early, so culling goes on with the volumes of the last
// draw before the lock.
bool CCompartment::g_bLockFrustum = false;
bool CCompartment::g_bUseTestAntiFrustum = false;
bool CCompartment::g_bUseLeafNode_Unclipped_Optimization = false;
bool CCompartment::g_bUseAntiFrustumCulling = true;
bool CCompartment::g_bNeverCullCompartmentNode = false;

namespace {

// Bit 0 of a geometry's flags. Bits 1 to 15 hold the projector marks, so changes to one must leave
// the others alone.
constexpr uint16_t kGeomDraw = 1;
// Planes 1 to 5: a node straddled by none of them lies wholly inside the view.
constexpr uint32_t kSidePlanes = 0x3E;
// The computation selectors of lit geometry: up to four lights, or the plain one.
constexpr uint16_t kSelectFourLights = 4;
constexpr uint16_t kSelectPlain = 3;

// The selector is a variable of the model file, which the materials read in stored order.
void StoreSelector(uint16_t* selector, uint16_t value) {
  corelib::StoreBE<uint16_t>(reinterpret_cast<uint8_t*>(selector), value);
}

// A geometry's box, read from the model file.
struct GeometryBox {
  explicit GeometryBox(const QelGL::Model::Geometry& g) { g.GetBox(min, max); }
  float min[3];
  float max[3];
};

void SetGeometryFlags(QelGL::Model::Geometry& g, uint16_t set, uint16_t clear) {
  // Clears first and sets second, so a bit given in both masks ends up set.
  g.m_flags = uint16_t((g.m_flags.get() & ~clear) | set);
}

// One occluder has to hide the whole box by itself: a box half behind one and half behind another
// stays shown.
bool HiddenByOccluders(const GeometryBox& g) {
  for (int j = 0; j < CCompartment::kMaxAntiFrustums; ++j) {
    if (CCompartment::g_AntiFrustumTriggered[j] &&
        HiddenByAntiFrustum(g.min, g.max, CCompartment::g_AntiFrustum[j].m_planes, CCompartment::g_AntiFrustumMask[j]))
      return true;
  }
  return false;
}

}  // namespace

void CCompartment::HideNodes(PartitionNode* node) {
  if (!node) return;
  // The walk goes on below a node whose own flag was already clear; CullTreeNodes spares that work
  // by calling this only for visible nodes.
  node->m_flags = node->m_flags & ~PARTITION_VISIBLE;
  if (BranchNode* b = CPT_AsBranch(node)) {
    for (auto& child : b->m_child) HideNodes(CPT_AsNode(child.get()));
    return;
  }
  LeafNode* leaf = CPT_AsLeaf(node);
  for (uint32_t m = 0; leaf && m < m_models.size(); ++m) {
    CptGeomList* list = leaf->GetList(m);
    for (uint32_t i = 0; list && m_models[m] && i < list->m_count; ++i) {
      if (QelGL::Model::Geometry* g = m_models[m]->GetGeometry(list->At(i).m_geomIndex))
        SetGeometryFlags(*g, 0, kGeomDraw);
    }
  }
}

// The masks are passed by value and narrow on the way down, so what one child rules out does not
// affect its siblings. Visibility travels back up: a branch is visible when at least one child is.
void CCompartment::CullTreeNodes(PartitionNode* node, uint32_t planeMask, uint32_t lightMask) {
  if (!node) return;
  const int straddling = CullBox(node->m_box, g_Frustum.m_planes, planeMask);
  if (straddling < 0 && !g_bNeverCullCompartmentNode) {
    // A node without the visible flag has no shown geometry below it from the last cull, so the
    // subtree need not be walked again. This holds only as long as the flag and the draw bits are
    // changed together.
    if (node->m_flags & PARTITION_VISIBLE) HideNodes(node);
    return;
  }
  // Planes the box lies wholly inside are dropped for the subtree. With
  // g_bNeverCullCompartmentNode set, a node outside the view comes here too and keeps its full
  // incoming mask, so its geometries are still tested one by one.
  const uint32_t mask = straddling < 0 ? planeMask : uint32_t(straddling);
  const bool unclipped = (mask & kSidePlanes) == 0;
  // Lights whose sphere misses the node light nothing below it.
  for (int i = 0; i < 4 && lightMask; ++i) {
    if ((lightMask & (1u << i)) && ms_pLights[i] && !IntersectNode(node->m_box, *ms_pLights[i]))
      lightMask &= ~(1u << i);
  }
  if (BranchNode* b = CPT_AsBranch(node)) {
    uint32_t visible = 0;
    for (auto& child : b->m_child) {
      PartitionNode* c = CPT_AsNode(child.get());
      if (!c) continue;
      CullTreeNodes(c, mask, lightMask);
      visible |= c->m_flags & PARTITION_VISIBLE;
    }
    node->m_flags = (node->m_flags & ~PARTITION_VISIBLE) | visible;
    return;
  }
  if (LeafNode* leaf = CPT_AsLeaf(node)) CullLeaf(*leaf, mask, unclipped, lightMask);
}

void CCompartment::CullLeaf(LeafNode& leaf, uint32_t planeMask, bool unclipped, uint32_t lightMask) {
  // Packs the set bits to the front: a light mask of binary 1010 gives {1, 3, -1, -1} and n = 2.
  // The indices refer to the compartment's light-cache slot, and -1 marks an unused place.
  int32_t active[4] = {-1, -1, -1, -1};
  int n = 0;
  for (int i = 0; i < 4 && lightMask; ++i) {
    if (lightMask & (1u << i)) active[n++] = i;
  }
  bool anyShown = false;
  for (uint32_t m = 0; m < m_models.size(); ++m) {
    CptGeomList* list = leaf.GetList(m);
    for (uint32_t i = 0; list && m_models[m] && i < list->m_count; ++i) {
      CptGeomEntry& e = list->At(i);
      QelGL::Model::Geometry* g = m_models[m]->GetGeometry(e.m_geomIndex);
      if (!g) continue;
      bool hidden = false;
      // With the optimization on, a leaf inside all side planes skips the occluder test as well as
      // the frustum test.
      if (!(unclipped && g_bUseLeafNode_Unclipped_Optimization)) {
        const GeometryBox box(*g);
        hidden = CullMinMaxBox(box.min, box.max, g_Frustum.m_planes, planeMask) < 0;
        if (!hidden && g_bUseAntiFrustumCulling) hidden = HiddenByOccluders(box);
      }
      if (hidden) {
        SetGeometryFlags(*g, 0, kGeomDraw);
        continue;
      }
      SetGeometryFlags(*g, kGeomDraw, 0);
      // Without lights the slot keeps its old indices; the plain selector is stored instead. All
      // four words are written otherwise, so no index of an earlier draw remains behind the new
      // ones. InitGeomExt has checked that these 16 bytes lie inside the model's file.
      if (be<int32_t>* slot = e.m_lightSlot.get(); slot && n > 0) {
        for (int k = 0; k < 4; ++k) slot[k] = active[k];
      }
      // The four-light selector needs both a light that reaches the leaf and an entry flagged for
      // it; otherwise the plain one is stored.
      if (uint16_t* selector = e.m_selector.get())
        StoreSelector(selector, n > 0 && (e.m_flags & CptGeomEntry::LIT_BY_FOUR) ? kSelectFourLights : kSelectPlain);
      anyShown = true;
    }
  }
  leaf.m_flags = anyShown ? (leaf.m_flags | PARTITION_VISIBLE) : (leaf.m_flags & ~PARTITION_VISIBLE);
}

// The bits of the mask, the entries of ms_pLights and the order of AddLight calls share one
// numbering, which the indices written by CullLeaf depend on. Two chosen lights give the mask 3.
// Without a cache slot the lights still take part in the cull but are not recorded.
uint32_t CCompartment::CacheLights(int frame, const CompartmentLight* lights, int count) {
  PartitionNode* root = m_pImage ? CPT_Root(*m_pImage) : nullptr;
  if (m_models.empty() || !root) return 0;
  CLightCache::CLightBlock* block = CLightCache::SlotFor(this, frame);
  int chosen[4] = {-1, -1, -1, -1};
  const int n = ChooseCompartmentLights(lights, count, root->m_box, chosen);
  uint32_t mask = 0;
  for (int i = 0; i < 4; ++i) ms_pLights[i] = i < n ? &lights[chosen[i]] : nullptr;
  for (int i = 0; i < n; ++i) {
    mask |= 1u << i;
    if (block) block->AddLight(lights[chosen[i]].m_colour, lights[chosen[i]].m_position, lights[chosen[i]].m_radius);
  }
  static qProfileScope s_scope("Cull Nodes");
  qProfileEnter(s_scope);
  CullTreeNodes(root, 0x3FF, mask);
  qProfileLeave();
  // The lights are the caller's: they are not kept past this cull.
  for (const CompartmentLight*& light : ms_pLights) light = nullptr;
  return mask;
}

void CCompartment::AddToLightCache(const CCompartment* compartment) {
  // Reset comes before the lookup, so a compartment without a slot leaves the shared list empty
  // instead of holding another compartment's lights.
  CLightCache::ms_CompartmentLights.Reset();
  const CLightCache::Slot* slot = CLightCache::FindSlot(compartment);
  if (!slot) return;
  for (int i = 0; i < slot->m_block.GetNumLights(); ++i) {
    const CLightCache::CLightBlock::Light& l = slot->m_block.Get(i);
    CLightCache::ms_CompartmentLights.AddLight(CVector3(l.r, l.g, l.b), l.position, l.radius);
  }
}

namespace {

// Calls fn(entry, geometry) for each projection-receiving geometry listed in the leaf.
template <class Fn>
void ForReceivers(const std::vector<QelGL::Model*>& models, LeafNode& leaf, Fn fn) {
  for (uint32_t m = 0; m < models.size(); ++m) {
    CptGeomList* list = leaf.GetList(m);
    for (uint32_t i = 0; list && models[m] && i < list->m_count; ++i) {
      CptGeomEntry& e = list->At(i);
      if (!(e.m_flags & CptGeomEntry::RECEIVES_PROJECTIONS)) continue;
      if (QelGL::Model::Geometry* g = models[m]->GetGeometry(e.m_geomIndex)) fn(e, *g);
    }
  }
}

}  // namespace

void CCompartment::DisableProjectionGeometries(PartitionNode* node, int k) {
  // Projector k uses geometry bit k + 1, and 14 is the last k that fits the 16-bit flags. For k =
  // 2 the geometry bit is 8 and the node bit 0x20000.
  if (!node || k < 0 || k > 14) return;
  node->m_flags = node->m_flags & ~(uint32_t(PARTITION_PROJECTOR_0) << k);
  if (BranchNode* b = CPT_AsBranch(node)) {
    for (auto& child : b->m_child) DisableProjectionGeometries(CPT_AsNode(child.get()), k);
  } else if (LeafNode* leaf = CPT_AsLeaf(node)) {
    ForReceivers(m_models, *leaf,
                 [k](CptGeomEntry&, QelGL::Model::Geometry& g) { SetGeometryFlags(g, 0, uint16_t(1u << (k + 1))); });
  }
}

void CCompartment::ProjectionsCullTreeNodes(PartitionNode* node, int k, const CPlane* frustum, uint32_t planeMask) {
  // A subtree without receivers is left untouched, which is why InitGeomExt carries the receiving
  // flag up from the leaves to the root.
  if (!node || k < 0 || k > 14 || !(node->m_flags & PARTITION_RECEIVES_PROJECTIONS)) return;
  const uint32_t projector = uint32_t(PARTITION_PROJECTOR_0) << k;
  const int straddling = CullBox(node->m_box, frustum, planeMask);
  if (straddling < 0) {
    // Marks from an earlier pass must go from the whole subtree, since the walk does not descend
    // further here.
    DisableProjectionGeometries(node, k);
    return;
  }
  uint32_t reached = 0;
  if (BranchNode* b = CPT_AsBranch(node)) {
    for (auto& child : b->m_child) {
      PartitionNode* c = CPT_AsNode(child.get());
      if (!c) continue;
      ProjectionsCullTreeNodes(c, k, frustum, uint32_t(straddling));
      reached |= c->m_flags & projector;
    }
  } else if (LeafNode* leaf = CPT_AsLeaf(node)) {
    const uint16_t bit = uint16_t(1u << (k + 1));
    ForReceivers(m_models, *leaf, [&](CptGeomEntry&, QelGL::Model::Geometry& g) {
      const GeometryBox box(g);
      if (CullMinMaxBox(box.min, box.max, frustum, uint32_t(straddling)) < 0) {
        SetGeometryFlags(g, 0, bit);
      } else {
        SetGeometryFlags(g, bit, 0);
        reached = projector;
      }
    });
  }
  // The node's mark is rewritten from what was found below it, so it also goes away when the box
  // touches the frustum but no receiving geometry does.
  node->m_flags = (node->m_flags & ~projector) | reached;
}

// Needs the node marks of ProjectionsCullTreeNodes for the same k. In a marked leaf each receiver
// gets the selector, whether or not its own projector bit is set. CullLeaf writes the same
// selector words, so a cull that runs afterwards replaces this choice.
void CCompartment::SelectProjectionComputation(PartitionNode* node, int k) {
  if (!node || k < 0 || k > 14) return;
  const uint32_t projector = uint32_t(PARTITION_PROJECTOR_0) << k;
  if (!(node->m_flags & projector) || !(node->m_flags & PARTITION_RECEIVES_PROJECTIONS)) return;
  if (BranchNode* b = CPT_AsBranch(node)) {
    for (auto& child : b->m_child) SelectProjectionComputation(CPT_AsNode(child.get()), k);
  } else if (LeafNode* leaf = CPT_AsLeaf(node)) {
    ForReceivers(m_models, *leaf, [](CptGeomEntry& e, QelGL::Model::Geometry&) {
      if (uint16_t* selector = e.m_selector.get()) StoreSelector(selector, PROJECTION_COMPUTATION_INDEX);
    });
  }
}

void CCompartment::BeginUpdate(float ticks) {
  static qProfileScope s_scope("CCompartment::BeginUpdate");
  qProfileEnter(s_scope);
  SceneNode::BeginUpdate(ticks);
  for (AnimShape& shape : m_animShapes) shape.Update(ticks);
  CptRecordTable* anims = m_pImage ? m_pImage->m_materialAnims.get() : nullptr;
  // BindMaterialAnims adds one state per record, null records included, so index i matches in
  // both. The shared compartment binds none, and its empty state list ends the loop at once.
  for (uint32_t i = 0; anims && i < anims->m_count && i < m_materialAnimStates.size(); ++i) {
    uint8_t* record = anims->At(i).get();
    const MaterialAnim anim(record, BytesFrom(record));
    anim.Update(ticks, LoopFrameCount(), m_materialAnimStates[i]);
    anim.UpdateMatrices(m_materialAnimStates[i]);
  }
  qProfileLeave();
}

void CCompartment::SetCullingFrustum(CDrawContext& context) {
  const CCamera* camera = context.GetCamera();
  if (g_bLockFrustum || !camera) return;
  g_Frustum = camera->m_viewFrustum;
  // Has to precede the transform, as the distance is measured in the camera's own space. A camera
  // far distance of 5000 with a fade end of 300 and a bias of 50 gives 350: nothing is drawn past
  // the point where it has faded out.
  g_Frustum.m_planes[CFrustum::PLANE_FAR].distance = std::min(camera->m_far, m_fFadeEnd + m_fFadeBias);
  g_Frustum.Transform(camera->GetTMLocalToWorld());
}

namespace {

constexpr uint32_t kAllSixPlanes = 63;

// Points the anti-frustum, built along the camera's view, from the eye at the card: first the
// camera's rotation, then the rotation that turns its front onto the direction of the card.
void AimAntiFrustum(CFrustum& frustum, const CMatrix& camera, const CVector3& front, const CVector3& toCard,
                    const CVector3& eye) {
  // The position is removed so that the frustum's apex stays at the origin; the second rotation
  // then turns it about the eye, which is added last.
  CMatrix rotation = camera;
  rotation.SetPos(CVector3(0, 0, 0));
  frustum.Transform(rotation);
  CVector3 f = front, v = toCard;
  f.SetLength(1.0f);
  v.SetLength(1.0f);
  CVector3 axis = Cross(f, v);
  // Rounding can push the dot product of two unit vectors slightly past 1, where acos would give
  // NaN.
  const float dot = std::clamp(f.Dot(v), -1.0f, 1.0f);
  CMatrix turn;
  // The cross product vanishes when the directions are parallel or opposite and then yields no
  // axis to turn about; the sign of the dot product tells these two cases apart.
  if (axis.Length() > 1e-6f) {
    axis.SetLength(1.0f);
    turn.BuildRot(axis, std::acos(dot));
  } else if (dot < 0.0f) {
    // The card lies straight behind: half a turn about the camera's up.
    turn.BuildRot(CVector3(camera.m[2][0], camera.m[2][1], camera.m[2][2]), 3.14159265f);
  } else {
    turn.GetSlot(0);
  }
  turn.SetPos(eye);
  frustum.Transform(turn);
}

}  // namespace

void CCompartment::SetCullingAntiFrustum(CDrawContext& context) {
  const CCamera* camera = context.GetCamera();
  if (g_bLockFrustum || !camera) return;
  // Occluders that are not set up this draw hide nothing.
  std::fill(std::begin(g_AntiFrustumTriggered), std::end(g_AntiFrustumTriggered), false);
  const CViewport& viewport = context.GetViewport();
  if (g_bUseTestAntiFrustum) {
    // The test volume stands straight ahead of the camera, so the camera's full matrix places it
    // and no aiming is needed.
    g_AntiFrustum[0].Set(0.2f, 0.2f, -70.0f, 500.0f, &viewport);
    g_AntiFrustum[0].Transform(camera->GetTMLocalToWorld());
    g_AntiFrustumTriggered[0] = true;
    g_AntiFrustumMask[0] = kAllSixPlanes;
    return;
  }
  const SphericalCardOccluderManager* occluders = SphericalCardOccluderManager::g_SphericalCardOccluderResourceHandler;
  const int count = occluders ? std::min(occluders->GetCount(), kMaxAntiFrustums) : 0;
  const CVector3 p = camera->GetPosition();
  CVector3 front;
  camera->GetForward(front);
  for (int j = 0; j < count; ++j) {
    const SphericalCardOccluder& o = occluders->Get(j);
    // The trigger is tested with the real camera position, even when the occluder then aims from
    // its fixed one.
    if (!o.IsTriggered(p)) continue;
    const CVector3 eye = o.m_bUseFixedCamera ? o.m_fixedCameraPosition : p;
    CVector3 v;
    v.Sub(o.m_cardPosition, eye);
    const float d = v.Length();
    // An eye at the card's centre has no direction to it.
    if (d <= 0.0f) continue;
    // The ratio is the slope from the eye to the card's edge, and the volume starts one radius
    // behind the card's centre. A radius of 5 at distance 20, with offsets of 1 and 100, gives a
    // slope of 0.25, a near value of -26 and a far value of 125.
    const float t = o.m_cardRadius / d;
    g_AntiFrustum[j].Set(t, t, -(d + o.m_cardRadius + o.m_nearPlaneOffset), d + o.m_cardRadius + o.m_farPlaneOffset,
                         &viewport);
    AimAntiFrustum(g_AntiFrustum[j], camera->GetTMLocalToWorld(), front, v, eye);
    g_AntiFrustumMask[j] = o.PlaneMask();
    // Set last, once the planes and the mask of entry j are complete.
    g_AntiFrustumTriggered[j] = true;
  }
}

// Gathers the draw's active lights into a local array and hands it to the other overload, which
// drops its pointers to them before it returns. Nodes that are not lights are skipped, so
// positions in the array can differ from the context's indices.
void CCompartment::CacheLights(CDrawContext& context) {
  // The lights of the view as the light cache takes them: world geometry is lit by the add colour.
  CompartmentLight lights[CScene::kMaxActive];
  int count = 0;
  for (int i = 0; i < context.GetNumActiveLights() && count < CScene::kMaxActive; ++i) {
    SceneNode* node = context.GetActiveLight(i);
    const CLight* light = node ? node->AsLight() : nullptr;
    if (!light) continue;
    const CMatrix& m = light->GetTMLocalToWorld();
    const CVector3 colour(light->m_addColor.r, light->m_addColor.g, light->m_addColor.b);
    lights[count++] = {CVector3(m.m[3][0], m.m[3][1], m.m[3][2]), light->m_radius, colour, light->m_priority};
  }
  CacheLights(int(QelGL::RenderContext::gCurrentFrameNumber), lights, count);
}

void CCompartment::RebindTextures(CDrawContext& /*context*/) {
  for (AnimShape& shape : m_animShapes) shape.RebindTARs();
  for (AnimShape& shape : m_texAnimShapes) shape.RebindTARs();
}

void CCompartment::DrawProjectors(CDrawContext& context) {
  if (m_pRenderNode) m_pRenderNode->DrawProjectors(context, this);
}
