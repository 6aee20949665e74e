// Each draw's culling of a compartment's partition tree: the view frustum, the occluders'
// anti-frustums and the lights that reach each leaf.
#include "compartment/compartment.h"
#include "compartment/cull.h"
#include "compartment/lightcache.h"
#include "corelib/math_plane.h"
#include "gfxlib/model.h"

CPlane CCompartment::g_Frustum[10] = {};
CPlane CCompartment::g_AntiFrustum[kMaxAntiFrustums][10] = {};
bool CCompartment::g_AntiFrustumTriggered[kMaxAntiFrustums] = {};
uint32_t CCompartment::g_AntiFrustumMask[kMaxAntiFrustums] = {};
bool CCompartment::g_bUseLeafNode_Unclipped_Optimization = false;
bool CCompartment::g_bUseAntiFrustumCulling = true;
bool CCompartment::g_bNeverCullCompartmentNode = false;

namespace {

constexpr uint16_t kGeomDraw = 1;
// Planes 1 to 5: a node straddled by none of them lies wholly inside the view.
constexpr uint32_t kSidePlanes = 0x3E;
// The computation selectors of lit geometry: up to four lights, or the plain one.
constexpr uint16_t kSelectFourLights = 4;
constexpr uint16_t kSelectPlain = 3;

bool HiddenByOccluders(const QelGL::Model::Geometry& g) {
  for (int j = 0; j < CCompartment::kMaxAntiFrustums; ++j) {
    if (CCompartment::g_AntiFrustumTriggered[j] &&
        HiddenByAntiFrustum(g.m_min, g.m_max, CCompartment::g_AntiFrustum[j], CCompartment::g_AntiFrustumMask[j]))
      return true;
  }
  return false;
}

}  // namespace

void CCompartment::HideNodes(PartitionNode* node) {
  if (!node) return;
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
        g->m_flags &= uint16_t(~kGeomDraw);
    }
  }
}

void CCompartment::CullTreeNodes(PartitionNode* node, uint32_t planeMask, uint32_t lightMask, const int lights[4]) {
  if (!node) return;
  const int straddling = CullBox(node->m_box, g_Frustum, planeMask);
  if (straddling < 0 && !g_bNeverCullCompartmentNode) {
    if (node->m_flags & PARTITION_VISIBLE) HideNodes(node);
    return;
  }
  const uint32_t mask = straddling < 0 ? planeMask : uint32_t(straddling);
  const bool unclipped = (mask & kSidePlanes) == 0;
  if (BranchNode* b = CPT_AsBranch(node)) {
    uint32_t visible = 0;
    for (auto& child : b->m_child) {
      PartitionNode* c = CPT_AsNode(child.get());
      if (!c) continue;
      CullTreeNodes(c, mask, lightMask, lights);
      visible |= c->m_flags & PARTITION_VISIBLE;
    }
    node->m_flags = (node->m_flags & ~PARTITION_VISIBLE) | visible;
    return;
  }
  if (LeafNode* leaf = CPT_AsLeaf(node)) CullLeaf(*leaf, mask, unclipped, lightMask, lights);
}

void CCompartment::CullLeaf(LeafNode& leaf, uint32_t planeMask, bool unclipped, uint32_t lightMask,
                            const int lights[4]) {
  int8_t active[4] = {-1, -1, -1, -1};
  int n = 0;
  for (int i = 0; i < 4 && lightMask; ++i) {
    if (lightMask & (1u << i)) active[n++] = int8_t(lights[i]);
  }
  bool anyShown = false;
  for (uint32_t m = 0; m < m_models.size(); ++m) {
    CptGeomList* list = leaf.GetList(m);
    for (uint32_t i = 0; list && m_models[m] && i < list->m_count; ++i) {
      CptGeomEntry& e = list->At(i);
      QelGL::Model::Geometry* g = m_models[m]->GetGeometry(e.m_geomIndex);
      if (!g) continue;
      bool hidden = false;
      if (!(unclipped && g_bUseLeafNode_Unclipped_Optimization)) {
        hidden = CullMinMaxBox(g->m_min, g->m_max, g_Frustum, planeMask) < 0;
        if (!hidden && g_bUseAntiFrustumCulling) hidden = HiddenByOccluders(*g);
      }
      if (hidden) {
        g->m_flags &= uint16_t(~kGeomDraw);
        continue;
      }
      g->m_flags |= kGeomDraw;
      if (int8_t* slot = e.m_lightSlot.get(); slot && n > 0) {
        for (int k = 0; k < 4; ++k) slot[k] = active[k];
      }
      if (uint16_t* selector = e.m_selector.get())
        *selector = n > 0 && (e.m_flags & CptGeomEntry::LIT_BY_FOUR) ? kSelectFourLights : kSelectPlain;
      anyShown = true;
    }
  }
  leaf.m_flags = anyShown ? (leaf.m_flags | PARTITION_VISIBLE) : (leaf.m_flags & ~PARTITION_VISIBLE);
}

uint32_t CCompartment::CacheLights(int frame, const CompartmentLight* lights, int count) {
  PartitionNode* root = m_pImage ? CPT_Root(*m_pImage) : nullptr;
  if (m_models.empty() || !root) return 0;
  CLightCache::CLightBlock* block = CLightCache::SlotFor(this, frame);
  int chosen[4] = {-1, -1, -1, -1};
  const int n = ChooseCompartmentLights(lights, count, root->m_box, chosen);
  uint32_t mask = 0;
  int indices[4] = {-1, -1, -1, -1};
  for (int i = 0; i < n; ++i) {
    mask |= 1u << i;
    indices[i] = i;
    if (block) block->AddLight(lights[chosen[i]].m_colour, lights[chosen[i]].m_position, lights[chosen[i]].m_radius);
  }
  CullTreeNodes(root, 0x3FF, mask, indices);
  return mask;
}

void CCompartment::AddToLightCache(const CCompartment* compartment) {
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
  if (!node || k < 0 || k > 14) return;
  node->m_flags = node->m_flags & ~(uint32_t(PARTITION_PROJECTOR_0) << k);
  if (BranchNode* b = CPT_AsBranch(node)) {
    for (auto& child : b->m_child) DisableProjectionGeometries(CPT_AsNode(child.get()), k);
  } else if (LeafNode* leaf = CPT_AsLeaf(node)) {
    ForReceivers(m_models, *leaf,
                 [k](CptGeomEntry&, QelGL::Model::Geometry& g) { g.m_flags &= uint16_t(~(1u << (k + 1))); });
  }
}

void CCompartment::ProjectionsCullTreeNodes(PartitionNode* node, int k, const CPlane* frustum, uint32_t planeMask) {
  if (!node || k < 0 || k > 14 || !(node->m_flags & PARTITION_RECEIVES_PROJECTIONS)) return;
  const uint32_t projector = uint32_t(PARTITION_PROJECTOR_0) << k;
  const int straddling = CullBox(node->m_box, frustum, planeMask);
  if (straddling < 0) {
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
      if (CullMinMaxBox(g.m_min, g.m_max, frustum, uint32_t(straddling)) < 0) {
        g.m_flags &= uint16_t(~bit);
      } else {
        g.m_flags |= bit;
        reached = projector;
      }
    });
  }
  node->m_flags = (node->m_flags & ~projector) | reached;
}

void CCompartment::SelectProjectionComputation(PartitionNode* node, int k) {
  if (!node || k < 0 || k > 14) return;
  const uint32_t projector = uint32_t(PARTITION_PROJECTOR_0) << k;
  if (!(node->m_flags & projector) || !(node->m_flags & PARTITION_RECEIVES_PROJECTIONS)) return;
  if (BranchNode* b = CPT_AsBranch(node)) {
    for (auto& child : b->m_child) SelectProjectionComputation(CPT_AsNode(child.get()), k);
  } else if (LeafNode* leaf = CPT_AsLeaf(node)) {
    ForReceivers(m_models, *leaf, [](CptGeomEntry& e, QelGL::Model::Geometry&) {
      if (uint16_t* selector = e.m_selector.get()) *selector = PROJECTION_COMPUTATION_INDEX;
    });
  }
}
