/*
 * Turns shots into live bullets. Definitions are announced with the Allocate calls, filled one at
 * a time through the Add calls, and looked up by name crc when CreateBullet builds a bullet in one
 * of two pools. Projectile definitions live in an array owned here; requests for thrown ones are
 * forwarded to ThrownBulletDefinitions. Init has to run before bullets are created, because it
 * sets up the pools, and it also routes thrown bullets' hooks back to the global factory.
 */
#include "weapons/bulletfactory.h"

#include <new>

#include "corelib/sysprint.h"
#include "weapons/projectilebullet.h"
#include "weapons/thrownbullet.h"

CBulletFactory g_BulletFactory;

namespace {

// Linear search in which the first match wins when two definitions share a crc. A count of 0
// returns null without touching defs, so an unallocated array is a valid input.
template <class Def>
Def* FindByName(Def* defs, unsigned count, unsigned crc) {
  for (unsigned i = 0; i < count; ++i) {
    if (defs[i].m_nameCrc == crc) return &defs[i];
  }
  return nullptr;
}

// Hands out entries in order and counts each as filled at once, before the caller has written to
// it. With a capacity of 2, two calls return entries 0 and 1; the third prints, returns null and
// leaves count at 2.
template <class Def>
Def* NextDef(Def* defs, unsigned& count, unsigned capacity, const char* what) {
  if (!defs || count >= capacity) {
    SysPrintMsg("CBulletFactory: no room for another %s definition (%u announced)\n", what, capacity);
    return nullptr;
  }
  return &defs[count++];
}

}  // namespace

CBulletFactory::~CBulletFactory() { FreeDefinitions(); }

unsigned CBulletFactory::GetNumThrownDefs() const { return ThrownBulletDefinitions::GetNumFilled(); }

namespace {

CBullet* CreateFromFactory(unsigned defCrc, unsigned kindCrc, bool projectile, const CVector3& pos, const CVector3& dir,
                           float speed, EClsnId id, float param, SceneNode* firedBy, unsigned unused) {
  return g_BulletFactory.CreateBullet(defCrc, kindCrc, projectile, pos, dir, speed, id, param, firedBy, unused);
}

// A grenade's fragments come from this factory, and its bullets go back to it.
void InstallThrownBulletHooks() {
  // Starts from the hooks already installed, so that the ones not set here keep their values.
  CThrownBullet::Hooks hooks = CThrownBullet::GetHooks();
  hooks.createBullet = CreateFromFactory;
  hooks.destroyBullet = CBulletFactory::DestroyBullet;
  CThrownBullet::SetHooks(hooks);
}

}  // namespace

void CBulletFactory::Init() {
  InstallThrownBulletHooks();
  CProjectileBullet::InitializeTracerTexture();
  m_projectilePool.Init("ProjectileBullets", int(sizeof(CProjectileBullet)), kNumProjectileBullets,
                        kProjectileRecycleRatio);
  m_thrownPool.Init("ThrownBullets", int(sizeof(CThrownBullet)), kNumThrownBullets, kThrownRecycleRatio);
  m_bInitialised = true;
}

// Definitions stay loaded, so bullets can be created again straight after a restart.
void CBulletFactory::Reset() {
  m_projectilePool.Reset();
  m_thrownPool.Reset();
}

void CBulletFactory::Shutdown() {
  // The pools go down before the definitions, since bullets were initialised with pointers to
  // them.
  m_projectilePool.Shutdown();
  m_thrownPool.Shutdown();
  FreeDefinitions();
  ThrownBulletDefinitions::Free();
  m_bInitialised = false;
}

void CBulletFactory::FreeDefinitions() {
  delete[] m_pProjectileDefs;
  m_pProjectileDefs = nullptr;
  m_numProjectileDefs = 0;
  m_projectileCapacity = 0;
}

void CBulletFactory::AllocateProjectileDefsArray(unsigned n) {
  delete[] m_pProjectileDefs;
  // A failed allocation ends like n = 0: null array, capacity 0, and each later AddProjectileDef
  // returns null. Pointers into the previous array are dead by now.
  m_pProjectileDefs = n ? new (std::nothrow) ProjectileBulletProperties[n] : nullptr;
  m_projectileCapacity = m_pProjectileDefs ? n : 0;
  m_numProjectileDefs = 0;
}

// The thrown definitions are kept by the thrown bullets' own table, which their handler fills.
void CBulletFactory::AllocateThrownDefsArray(unsigned n) { ThrownBulletDefinitions::Allocate(n); }

ProjectileBulletProperties* CBulletFactory::AddProjectileDef() {
  return NextDef(m_pProjectileDefs, m_numProjectileDefs, m_projectileCapacity, "projectile bullet");
}

ThrownBulletProperties* CBulletFactory::AddThrownDef() { return ThrownBulletDefinitions::Add(); }

ProjectileBulletProperties* CBulletFactory::FindBullet(unsigned crc, BulletRequestType /*type*/) const {
  return FindByName(m_pProjectileDefs, m_numProjectileDefs, crc);
}

ThrownBulletProperties* CBulletFactory::FindThrown(unsigned crc, BulletRequestType /*type*/) const {
  return ThrownBulletDefinitions::Find(crc);
}

CBullet* CBulletFactory::CreateBullet(unsigned defCrc, unsigned kindCrc, bool projectile, const CVector3& pos,
                                      const CVector3& dir, float speed, EClsnId id, float param, SceneNode* firedBy,
                                      unsigned /*unused*/) {
  GameObjectFactory& pool = projectile ? m_projectilePool : m_thrownPool;
  if (pool.GetNumUsed() >= pool.GetCapacity()) return nullptr;
  unsigned char* slot = nullptr;
  unsigned char* memory = pool.GetMemoryForInstance(slot);
  if (!memory) return nullptr;

  if (projectile) {
    auto* bullet = new (memory) CProjectileBullet;
    // The pool takes the bullet over before the definition is looked up, so the failure path below
    // can return it through FreeGameObject.
    pool.FinishCreation(bullet, slot);
    ProjectileBulletProperties* def = FindBullet(defCrc, BULLET_REQUEST_DEFAULT);
    if (!def) {
      // No definition: the bullet never flies, so its slot goes back at once.
      pool.FreeGameObject(bullet);
      return nullptr;
    }
    bullet->Init(int(defCrc), kindCrc, def, pos, dir, speed, id, param, firedBy, false);
    return bullet;
  }
  auto* bullet = new (memory) CThrownBullet;
  pool.FinishCreation(bullet, slot);
  ThrownBulletProperties* def = FindThrown(defCrc, BULLET_REQUEST_DEFAULT);
  if (!def) {
    pool.FreeGameObject(bullet);
    return nullptr;
  }
  bullet->Init(int(defCrc), kindCrc, def, pos, dir, speed, id, param, firedBy, false);
  return bullet;
}

void CBulletFactory::DestroyBullet(CBullet* bullet) {
  if (!bullet) return;
  bullet->Shutdown();
  bullet->IGO_Destroy();
}
