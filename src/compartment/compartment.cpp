// Compartments: set-up from the image, the fixed collision body, the shared compartment and
// bullet impacts. The per-frame work lives in compartment_cull.cpp.
#include "compartment/compartment.h"

#include <cmath>

#include "compartment/lightcache_local.h"
#include "compartment/occluder.h"
#include "compartment/worldrendernode.h"
#include "corelib/math_vector.h"
#include "corelib/sysprint.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/level.h"
#include "gamerecords/leveldata.h"
#include "gfx/decalmanager.h"
#include "gfx/particledef.h"
#include "gfx/particlesystem.h"
#include "gfx/psmanager.h"
#include "gfx/texturebuffer.h"
#include "gfxlib/dynamicloader.h"
#include "physics/physkitbase.h"
#include "physics/surfacetype.h"
#include "platform/physkit/hkmeshshape.h"
#include "platform/physkit/hkrigidbody.h"
#include "platform/physkit/hkworld.h"
#include "scene/bullet.h"
#include "scene/rendernodefactory.h"
#include "scene/scene.h"
#include "sound/impactsound.h"
#include "volume/collision.h"

namespace {

// Filled by LoadShared and emptied by UnLoadShared; its destructor runs DeInit once more at exit,
// so DeInit has to accept an empty compartment.
CCompartment g_GlobalCpt;
CScreen* g_pScreen = nullptr;

// Radius of the collision mesh's triangles.
constexpr float kMeshRadius = 0.01f;

}  // namespace

CCompartment::CCompartment() = default;

CCompartment::~CCompartment() { DeInit(); }

GCRenderUtil::CTextureBuffer* CCompartment::g_FadeTexture = nullptr;

namespace {

constexpr int kFadeTextureWidth = 16;
constexpr int kFadeTextureHeight = 4;

// White, its alpha falling from 255 in column 0 to 0 in column 15 along (x / 15) squared.
void MakeFadeTexture() {
  if (CCompartment::g_FadeTexture) return;
  auto* texture = new GCRenderUtil::CTextureBuffer;
  // On failure g_FadeTexture stays null, so a later InitClass tries again.
  if (!texture->Create(kFadeTextureWidth, kFadeTextureHeight, 32)) {
    delete texture;
    return;
  }
  for (int x = 0; x < kFadeTextureWidth; ++x) {
    const float f = float(x) / float(kFadeTextureWidth - 1);
    // Column 5 has f = 1/3 and gets 255 - int(28.33) = 227; f stays within 0 to 1, so the value
    // fits a byte.
    const auto alpha = uint8_t(255 - int(255.0f * f * f));
    for (int y = 0; y < kFadeTextureHeight; ++y) texture->SetTexel(x, y, 255, 255, 255, alpha);
  }
  texture->GetTAR()->SetClampMode(0);
  texture->GetTAR()->SetFilterMode(2);
  QelGL::DynamicLoader::RegisterVar("Compartment::FadeTexture", texture->GetTAR());
  CCompartment::g_FadeTexture = texture;
}

}  // namespace

void CCompartment::InitClass(CScreen* screen) {
  g_pScreen = screen;
  QelGL::DynamicLoader::RegisterVar("Compartment::Lights", &CLightCache::ms_CompartmentLights);
  QelGL::DynamicLoader::RegisterVar("Compartment::FadeParams", g_FadeParams);
  CLightCache::Reset();
  MakeFadeTexture();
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

bool CCompartment::InitVisual(void* image, uint32_t size, CRtcFile* renderFile) {
  // A refused image returns before anything is changed, so an earlier image and render node stay
  // in place.
  CPTHeader* header = CPT_ReadInPlace(image, size);
  if (!header) return false;
  AcquireRenderNode();
  m_pImage = header;
  InitRtc(renderFile);
  return true;
}

void CCompartment::AcquireRenderNode() {
  // Lets the call be repeated, as ReInitSharedRenderNode does, without losing track of the old
  // node.
  ReleaseRenderNode();
  CRenderNode* node = RenderNodeFactory::AllocateRenderNode(CWorldRenderNode::kTypeId);
  m_pRenderNode = node ? node->AsWorldRenderNode() : nullptr;
  if (m_pRenderNode) {
    m_pRenderNode->Init(this);
    // The node starts with the compartment's own flag, since EnableDrawing may have been called
    // while there was no node.
    m_pRenderNode->m_bDrawEnabled = m_bDrawEnabled;
  }
}

void CCompartment::ReleaseRenderNode() {
  RenderNodeFactory::DeallocateRenderNode(m_pRenderNode);
  m_pRenderNode = nullptr;
}

bool CCompartment::InitCollision(CdbForPhysKit* data, uint32_t size) {
  if (!data || !CDB_Relocate(*data, size)) return false;
  m_pCollision = data;
  // An empty mesh is no failure: the data is kept but no body is made, which DeInitCollision
  // allows for.
  if (data->m_numVertices < 1 || data->m_numTriangles < 1) return true;

  hkMeshShape::Subpart part;
  // The subpart points into the collision data, which therefore has to outlive the body.
  part.m_vertexBase = data->m_vertices.get();
  part.m_vertexStriding = sizeof(CDBVector);
  part.m_numVertices = data->m_numVertices;
  part.m_indexBase = data->m_triangles.get();
  part.m_stridingType = hkMeshShape::INDICES_INT16;
  part.m_indexStriding = sizeof(CDBTriForPhysKit);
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
  // The pointer becomes a SceneNode before it loses its type, so whoever reads the property must
  // cast it back to SceneNode and not to CCompartment, whose address can differ.
  m_pBody->addProperty(Physics::kOwnerProperty,
                       hkPropertyValue(static_cast<const void*>(static_cast<SceneNode*>(this))));
  m_pBody->addProperty(Physics::kWorldTriangleProperty,
                       hkPropertyValue(static_cast<const void*>(data->m_triangles.get())));
  if (Physics::g_phkWorld) Physics::g_phkWorld->addEntity(m_pBody);
  // Each new object starts with one reference held by this function. The body keeps the welder,
  // the welder the tree, and the tree the mesh and code, so dropping these references lets the
  // whole chain go with the body.
  welder->removeReference();
  tree->removeReference();
  code->removeReference();
  mesh->removeReference();
  return true;
}

void CCompartment::DeInitCollision() {
  if (!m_pBody) return;
  // The body may never have been added, or the current world may be a different one, so it is
  // removed only from a world it is in.
  if (Physics::g_phkWorld && m_pBody->getWorld() == Physics::g_phkWorld) Physics::g_phkWorld->removeEntity(m_pBody);
  m_pBody->removeReference();
  m_pBody = nullptr;
}

void CCompartment::DeInit() {
  DeInitCollision();
  m_pCollision = nullptr;
  ReleaseModels();
  m_pImage = nullptr;
  ReleaseRenderNode();
  FreeSymbolLookup();
}

float CCompartment::g_FadeParams[4] = {};

void CCompartment::CommitFadeParameters() const {
  if (m_iCellX == -1 || m_iCellY == -1) {
    g_FadeParams[3] = 1.0f;
    return;
  }
  const float s = m_fFadeStart + m_fFadeBias, e = m_fFadeEnd + m_fFadeBias;
  // With start 10, end 20 and no bias, k is 0.1 and the first two parameters are -0.1 and -1, so
  // depth -15 gives 1.5 - 1 = 0.5. A range of 0.001 or less, also a reversed one, gives k = 0,
  // which avoids the division and leaves the fade at 0 everywhere.
  const float k = e - s <= 0.001f ? 0.0f : 1.0f / (e - s);
  // At camera-space depth z (negative ahead) -k z - s k runs from 0 at s to 1 at e.
  g_FadeParams[0] = -k;
  g_FadeParams[1] = -s * k;
  g_FadeParams[2] = 0.0f;
  g_FadeParams[3] = 0.0f;
}

void CCompartment::EnableDrawing(bool enable) {
  // Stored here as well as in the node, so that the setting survives a change of node.
  m_bDrawEnabled = enable;
  if (m_pRenderNode) m_pRenderNode->m_bDrawEnabled = enable;
}

bool CCompartment::IsVisible(CDrawContext& context) const {
  return m_pRenderNode && m_pRenderNode->IsRenderNodeVisible(context);
}

bool CCompartment::GetHitSurface(const CCollision& collision, unsigned& surface) const {
  const SClsnContact* contact = collision.m_pContacts;
  if (!contact || !m_pCollision || !m_pCollision->m_triangles) return false;
  // The contact names the struck triangle's record; only records of this compartment count.
  const auto* first = m_pCollision->m_triangles.get();
  // The contact's value may belong to something else that was struck, so it is compared as a
  // number and read as a record only when it lies in this table and exactly on a record's start;
  // otherwise surface is left as it was.
  const uintptr_t at = contact->m_uInfo, begin = reinterpret_cast<uintptr_t>(first);
  const uintptr_t end = begin + uintptr_t(m_pCollision->m_numTriangles) * sizeof(CDBTriForPhysKit);
  if (at < begin || at >= end || (at - begin) % sizeof(CDBTriForPhysKit) != 0) return false;
  surface = reinterpret_cast<const CDBTriForPhysKit*>(at)->m_surface;
  return true;
}

namespace {

// Impact particles further than this from the player are not made (single player only).
constexpr float kImpactParticleDistanceSq = 25.0f * 25.0f;

// Up along the hit normal, front across it, at the hit point.
CMatrix ImpactMatrix(const SClsnContact& contact) {
  const CVector3 up = contact.m_vNormal;
  // A normal close to the x axis would make the cross product with x nearly zero, leaving Unit
  // nothing to scale, so z is used there.
  CVector3 across = std::fabs(up.x) > 0.9999f ? CVector3(0, 0, 1) : CVector3(1, 0, 0);
  const CVector3 front = Unit(Cross(up, across));
  // Needs no Unit when the normal has length 1, as front and up are then perpendicular unit
  // vectors. Up (0, 0, 1) gives front (0, 1, 0) and right (1, 0, 0).
  const CVector3 right = Cross(front, up);
  CMatrix m;
  m.GetSlot(0);
  m.SetRight(right);
  m.SetFront(front);
  m.SetUp(up);
  m.SetPos(contact.m_vPoint);
  return m;
}

bool NearPlayer(const CVector3& point) {
  if (g_GameSettings.IsMultiplayer()) return true;
  SceneNode* avatar = CScene::GetAvatarNode(0);
  if (!avatar) return false;
  const CMatrix& m = avatar->GetTMLocalToWorld();
  return CVector3(m.m[3][0], m.m[3][1], m.m[3][2]).DistanceSquared(point) <= kImpactParticleDistanceSq;
}

}  // namespace

void CCompartment::HandleBulletCollision(CBullet& bullet, const CCollision& collision) {
  unsigned surface = 0;
  // Also guards the dereference below, as a collision without contacts gives false here.
  if (!GetHitSurface(collision, surface)) return;
  const SClsnContact& contact = *collision.m_pContacts;
  const bool projectile = bullet.AsProjectile() != nullptr;
  if (const unsigned crc = CSurfaceType::GetParticleCRC(surface); crc && projectile && NearPlayer(contact.m_vPoint)) {
    if (const CParticleDef* definition = CPSManager::FindDefinition(crc)) {
      if (IParticleSystem* ps = CPSManager::Create(*definition, true)) ps->SetTMLocalToWorld(ImpactMatrix(contact));
    }
  }
  if (projectile) {
    CVector3 forward;
    bullet.GetForward(forward);
    // The dot product is positive when the bullet flies the way the normal points, so the flag is
    // true on leaving through a surface; a head-on hit gives -1 for unit vectors, hence false.
    CDecalManager::AddBulletDecal(collision, forward.Dot(contact.m_vNormal) > 0.0001f);
  }
  // Unlike particles and decals, the sound is also played for bullets that are no projectile;
  // index 0 means none.
  if (const unsigned sound = CSurfaceType::GetSoundIndex(surface)) PlayBackgroundImpactSound(&bullet, int(sound));
  if (projectile && CSurfaceType::IsShootThru(surface)) bullet.Penetrate(collision);
}

void CCompartment::LoadShared() {
  Level::LevelSpecificData* data = Level::GetLevelData();
  if (!data) return;
  // Without the visual, the collision and the surface types are not loaded either.
  if (!g_GlobalCpt.InitVisual(data->m_sharedCompartmentVisual.data, data->m_sharedCompartmentVisual.size, nullptr))
    return;
  auto* cdb = static_cast<CdbForPhysKit*>(data->m_sharedCompartmentCollision.data);
  // InitCollision also succeeds for an empty mesh, so materials alone are enough to set up the
  // surface types; a null block fails there.
  if (g_GlobalCpt.InitCollision(cdb, data->m_sharedCompartmentCollision.size) && cdb)
    CSurfaceType::InitClass(reinterpret_cast<const CDBMaterial*>(cdb->m_materials.get()),
                            unsigned(cdb->m_numMaterials));
}

void CCompartment::UnLoadShared() { g_GlobalCpt.DeInit(); }
CCompartment& CCompartment::GetShared() { return g_GlobalCpt; }
void CCompartment::ReInitSharedRenderNode() { g_GlobalCpt.AcquireRenderNode(); }
// The image and the collision body stay, so ReInitSharedRenderNode can bring a node back later.
void CCompartment::ReleaseSharedRenderNode() { g_GlobalCpt.ReleaseRenderNode(); }
