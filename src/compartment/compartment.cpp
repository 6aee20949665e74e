// Compartments: set-up from the image, the fixed collision body, the shared compartment and
// bullet impacts. The per-frame work lives in compartment_cull.cpp.
#include "compartment/compartment.h"

#include "compartment/occluder.h"
#include "corelib/sysprint.h"
#include "game_logic/level.h"
#include "game_logic/leveldata.h"
#include "physics/havokbase.h"
#include "physics/surfacetype.h"
#include "platform/physkit/hkmeshshape.h"
#include "platform/physkit/hkrigidbody.h"
#include "platform/physkit/hkworld.h"
#include "scene/bullet.h"
#include "volume/collision.h"

namespace {

CCompartment g_GlobalCpt;
CScreen* g_pScreen = nullptr;

// Radius of the collision mesh's triangles.
constexpr float kMeshRadius = 0.01f;

}  // namespace

CCompartment::CCompartment() = default;

CCompartment::~CCompartment() { DeInit(); }

void CCompartment::InitClass(CScreen* screen) {
  g_pScreen = screen;
  SphericalCardOccluderManager::InitClass();
}

void CCompartment::Shutdown() {
  if (SphericalCardOccluderManager* m = SphericalCardOccluderManager::g_SphericalCardOccluderResourceHandler)
    m->Shutdown();
}

void CCompartment::Init(int x, int y, int id) {
  m_iCellX = x;
  m_iCellY = y;
  m_iId = id;
}

namespace {

// Marks the subtrees that hold geometry receiving projections (model 0's lists).
uint32_t MarkProjectionReceivers(PartitionNode* node) {
  if (!node) return 0;
  uint32_t flags = 0;
  if (BranchNode* b = CPT_AsBranch(node)) {
    for (auto& child : b->m_child) flags |= MarkProjectionReceivers(CPT_AsNode(child.get()));
  } else if (LeafNode* leaf = CPT_AsLeaf(node)) {
    CptGeomList* list = leaf->GetList(0);
    for (uint32_t i = 0; list && i < list->m_count; ++i)
      if (list->At(i).m_flags & CptGeomEntry::RECEIVES_PROJECTIONS) flags = PARTITION_RECEIVES_PROJECTIONS;
  }
  node->m_flags = (node->m_flags & ~PARTITION_RECEIVES_PROJECTIONS) | flags;
  return flags;
}

}  // namespace

bool CCompartment::InitVisual(void* image, uint32_t size, CRtcFile* /*renderFile*/) {
  CPTHeader* header = CPT_ReadInPlace(image, size);
  if (!header) return false;
  m_pImage = header;
  MarkProjectionReceivers(CPT_Root(*header));
  return true;
}

bool CCompartment::InitCollision(CdbForHavok* data, uint32_t size) {
  if (!data || !CDB_Relocate(*data, size)) return false;
  m_pCollision = data;
  if (data->m_numVertices < 1 || data->m_numTriangles < 1) return true;

  hkMeshShape::Subpart part;
  part.m_vertexBase = data->m_vertices.get();
  part.m_vertexStriding = sizeof(CDBVector);
  part.m_numVertices = data->m_numVertices;
  part.m_indexBase = data->m_triangles.get();
  part.m_stridingType = hkMeshShape::INDICES_INT16;
  part.m_indexStriding = sizeof(CDBTriForHavok);
  part.m_numTriangles = data->m_numTriangles;
  if (data->m_numMaterials > 0) {
    part.m_materialIndexBase = data->m_materialIndices.get();
    part.m_materialIndexStridingType = hkMeshShape::MATERIAL_INDICES_INT32;
    part.m_materialIndexStriding = 4;
    part.m_materialBase = data->m_materials.get();
    part.m_materialStriding = 16;
    part.m_numMaterials = data->m_numMaterials;
  }
  part.m_storedBigEndian = true;
  auto* mesh = new hkMeshShape(kMeshRadius);
  if (!mesh->addSubpart(part)) {
    mesh->removeReference();
    m_pCollision = nullptr;
    return false;
  }
  auto* code = new hkMoppCode;
  code->initializeExternally(data->m_mopp.get(), int(data->m_moppSize));
  auto* tree = new hkMoppBvTreeShape(mesh, code);
  auto* welder = new hkConvexWelderShape(tree);

  hkRigidBodyCinfo info;
  info.m_shape = welder;
  info.m_motionType = HK_MOTION_FIXED;
  m_pBody = new hkRigidBody(info);
  m_pBody->addProperty(kOwnerProperty, hkPropertyValue(static_cast<const void*>(static_cast<SceneNode*>(this))));
  m_pBody->addProperty(kTriangleProperty, hkPropertyValue(static_cast<const void*>(data->m_triangles.get())));
  if (Physics::g_phkWorld) Physics::g_phkWorld->addEntity(m_pBody);
  welder->removeReference();
  tree->removeReference();
  code->removeReference();
  mesh->removeReference();
  return true;
}

void CCompartment::DeInitCollision() {
  if (!m_pBody) return;
  if (Physics::g_phkWorld && m_pBody->getWorld() == Physics::g_phkWorld) Physics::g_phkWorld->removeEntity(m_pBody);
  m_pBody->removeReference();
  m_pBody = nullptr;
}

void CCompartment::DeInit() {
  DeInitCollision();
  m_pCollision = nullptr;
  m_pImage = nullptr;
}

float CCompartment::g_FadeParams[4] = {};

void CCompartment::CommitFadeParameters() const {
  if (m_iCellX == -1 || m_iCellY == -1) {
    g_FadeParams[3] = 1.0f;
    return;
  }
  const float s = m_fFadeStart + m_fFadeBias, e = m_fFadeEnd + m_fFadeBias;
  const float k = e - s <= 0.001f ? 0.0f : 1.0f / (e - s);
  // At camera-space depth z (negative ahead) -k z - s k runs from 0 at s to 1 at e.
  g_FadeParams[0] = -k;
  g_FadeParams[1] = -s * k;
  g_FadeParams[2] = 0.0f;
  g_FadeParams[3] = 0.0f;
}

void CCompartment::EnableDrawing(bool enable) { m_bDrawEnabled = enable; }

void CCompartment::BeginUpdate(float ticks) { SceneNode::BeginUpdate(ticks); }

bool CCompartment::IsVisible(CDrawContext& /*context*/) const {
  // Without a render node the compartment is never drawn.
  return false;
}

void CCompartment::HandleBulletCollision(CBullet& bullet, const CCollision& collision) {
  const SClsnContact* contact = collision.m_pContacts;
  if (!contact || !m_pCollision || !m_pCollision->m_triangles) return;
  // The contact names the struck triangle's record; only records of this compartment count.
  const auto* first = m_pCollision->m_triangles.get();
  const uintptr_t at = contact->m_uInfo, begin = reinterpret_cast<uintptr_t>(first);
  const uintptr_t end = begin + uintptr_t(m_pCollision->m_numTriangles) * sizeof(CDBTriForHavok);
  if (at < begin || at >= end || (at - begin) % sizeof(CDBTriForHavok) != 0) return;
  const unsigned surface = reinterpret_cast<const CDBTriForHavok*>(at)->m_surface;
  if (bullet.AsProjectile() && CSurfaceType::IsShootThru(surface)) bullet.Penetrate(collision);
}

void CCompartment::LoadShared() {
  Level::LevelSpecificData* data = Level::GetLevelData();
  if (!data) return;
  if (!g_GlobalCpt.InitVisual(data->m_field109.data, data->m_field109.size, nullptr)) return;
  auto* cdb = static_cast<CdbForHavok*>(data->m_field110.data);
  if (g_GlobalCpt.InitCollision(cdb, data->m_field110.size) && cdb)
    CSurfaceType::InitClass(reinterpret_cast<const CDBMaterial*>(cdb->m_materials.get()),
                            unsigned(cdb->m_numMaterials));
}

void CCompartment::UnLoadShared() { g_GlobalCpt.DeInit(); }
CCompartment& CCompartment::GetShared() { return g_GlobalCpt; }
void CCompartment::ReInitSharedRenderNode() {}
void CCompartment::ReleaseSharedRenderNode() {}
