/*
 * Runs a weapon from its streamed definition to the sound and flash of a shot. A resource handler
 * fills an array of definitions, which must be in place before a weapon is constructed, as the
 * constructor looks up its mesh state, particles and flash there. Shoot merely records a mode; the
 * next PostUpdate acts on it, and FireBullet then creates the bullets, takes a round, sends the
 * sound, adds heat and shows the muzzle effects. Cooldown, heat and flash time are counted down in
 * frames by the same PostUpdate. Clip and reserve are separate counts that reloading moves rounds
 * between.
 */
#include "weapons/weapon.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "ai_script/bsobject.h"
#include "ai_script/objectcreation.h"
#include "corelib/random.h"
#include "corelib/sysprint.h"
#include "display/animlightmanager.h"
#include "display/camera.h"
#include "game_logic/gameplaystatmanager.h"
#include "gamerecords/shippingcheats.h"
#include "gfx/particlesystem.h"
#include "gfx/psmanager.h"
#include "gfxlib/profile.h"
#include "loading/resourcemanager/defaulttype.h"
#include "object/staticobjectfactory.h"
#include "object/thrownobject.h"
#include "player/player.h"
#include "scene/bullet.h"
#include "scene/iavatarcontext.h"
#include "scene/scene.h"
#include "sound/gamesoundevents.h"
#include "sound/soundaliasevent.h"
#include "staticmesh/staticmesh.h"
#include "system/basehooks.h"
#include "weapons/bulletfactory.h"
#include "weapons/projectilebullet.h"
#include "weapons/thrownbullet.h"
#include "weapons/vectormaths_local.h"

// Null until InitClass runs; until then CWeapon::FindDefinition answers null and CWeapon::Shutdown
// does nothing.
ResourceManager::EnemyWeaponHandler* CWeapon::sEnemyWeaponHandler = nullptr;

namespace {

constexpr int kUnlimitedAmmoCheat = CShippingCheats::kAmmoActive;
// Compared with a squared distance, so 100 means shells appear within 10 units of the viewer.
constexpr float kShellNearSquared = 100.0f;

// A function-local static, so the id is created at the first call and not during static
// initialisation.
const Velmora::ResourceManager::Id& EnemyWeaponType() {
  static const Velmora::ResourceManager::Id s_type("EnemyWeaponType");
  return s_type;
}

// Row 3 of a local-to-world matrix holds the translation.
CVector3 WorldPos(const SceneNode& node) { return node.GetTMLocalToWorld().GetRow(3); }

// Equal ends return the value without drawing a random number, as happens for a spread of 0. The
// ends may come in either order at the call, as with (spread, -spread).
float Random(float a, float b) { return a == b ? a : MathFunRandomReal(a, b); }

// The multiplayer maximum is kept as a signed 16-bit word.
int16_t Word(int n) { return int16_t(n); }

// The bullet's collision id depends on both the shooter's id and the bullet class: owner id 2
// gives 4 for a projectile and 9 for a thrown bullet. An owner id without a case gives
// CLSN_ID_NONE.
EClsnId BulletIdFor(EClsnId owner, bool projectile) {
  switch (int(owner)) {
    case 6:
      return EClsnId(projectile ? 7 : 11);
    case 2:
      return EClsnId(projectile ? 4 : 9);
    case 3:
    case 12:
    case 15:
      return EClsnId(projectile ? 5 : 10);
    default:
      return CLSN_ID_NONE;
  }
}

using Field = Velmora::ResourceManager::Field;
using WeaponHandler = ResourceManager::EnemyWeaponHandler;

// The target member is a template argument, so each instantiation is a plain function of the same
// signature and fits in the table below. The value is cut to 16 bits: 70000 would be stored as
// 4464.
template <int16_t WeaponProperties::*kMember>
void StoreShort(WeaponProperties& p, const Field& f) {
  p.*kMember = int16_t(f.GetInt32());
}
template <float WeaponProperties::*kMember>
void StoreFloat(WeaponProperties& p, const Field& f) {
  p.*kMember = f.GetFloat32();
}
template <uint32_t WeaponProperties::*kMember>
void StoreCrc(WeaponProperties& p, const Field& f) {
  p.*kMember = f.GetCRC();
}
// Normalises a switch to 0 or 1, whatever non-zero number the data holds.
template <int32_t WeaponProperties::*kMember>
void StoreSwitch(WeaponProperties& p, const Field& f) {
  p.*kMember = f.GetInt32() != 0 ? 1 : 0;
}
// Two different fields write the same bullet crc, and the field id itself tells the bullet class.
// If a definition has both, the later one wins for crc and class together, so the pair stays
// consistent for the casts in FireBullet.
template <int32_t kProjectile>
void StoreBullet(WeaponProperties& p, const Field& f) {
  p.m_bulletCrc = f.GetCRC();
  p.m_projectile = kProjectile;
}

// The property ids of a definition and where each value goes.
struct PropertyField {
  uint32_t id;
  void (*store)(WeaponProperties&, const Field&);
};
// Searched from the top by ProcessWeaponPropertyField. A new property needs a row here, with the
// store function that matches its member's type.
constexpr PropertyField kPropertyFields[] = {
    {WeaponHandler::kFieldClipSize, StoreShort<&WeaponProperties::m_clipSize>},
    {WeaponHandler::kFieldFireDelay, StoreShort<&WeaponProperties::m_fireDelay>},
    {WeaponHandler::kFieldHeatPerShot, StoreFloat<&WeaponProperties::m_heatPerShot>},
    {WeaponHandler::kFieldOverheatThreshold, StoreFloat<&WeaponProperties::m_overheatThreshold>},
    {WeaponHandler::kFieldMuzzleSpeed, StoreFloat<&WeaponProperties::m_muzzleSpeed>},
    {WeaponHandler::kFieldProjectileBullet, StoreBullet<1>},
    {WeaponHandler::kFieldThrownBullet, StoreBullet<0>},
    {WeaponHandler::kFieldKind, StoreCrc<&WeaponProperties::m_kindCrc>},
    {WeaponHandler::kFieldFirstPersonValue, StoreFloat<&WeaponProperties::m_firstPersonValue>},
    {WeaponHandler::kFieldSpread, StoreFloat<&WeaponProperties::m_spread>},
    {WeaponHandler::kFieldSecondValue, StoreFloat<&WeaponProperties::m_secondValue>},
    {WeaponHandler::kFieldGunSoundType, StoreShort<&WeaponProperties::m_gunSoundType>},
    {WeaponHandler::kFieldBulletsPerShot, StoreShort<&WeaponProperties::m_bulletsPerShot>},
    {WeaponHandler::kFieldMaxAmmo, StoreShort<&WeaponProperties::m_maxAmmo>},
    {WeaponHandler::kFieldLoopingSound, StoreSwitch<&WeaponProperties::m_loopingSound>},
    {WeaponHandler::kFieldMelee, StoreSwitch<&WeaponProperties::m_melee>},
    {WeaponHandler::kFieldAutoRefire, StoreSwitch<&WeaponProperties::m_autoRefire>},
    {WeaponHandler::kFieldThirdValue, StoreFloat<&WeaponProperties::m_thirdValue>},
};

// Drawn only in that player's view.
void RestrictToView(IRenderNode& node, int playerIndex) {
  node.m_bViewportFilter = 1;
  node.m_bOnlyInViewport = 1;
  node.m_uViewport = uint8_t(playerIndex);
}

}  // namespace

// Returns false for an id the table does not hold and leaves the properties untouched, so a caller
// can try other meanings for the field.
bool ProcessWeaponPropertyField(WeaponProperties& props, const Field& field) {
  const uint32_t id = field.GetID();
  for (const PropertyField& entry : kPropertyFields) {
    if (entry.id != id) continue;
    entry.store(props, field);
    return true;
  }
  return false;
}

// Called once all fields of a definition are in, because the threshold correction depends on the
// final heat per shot. The mesh pointer is shared with the definition, not copied.
void FinishWeaponProperties(WeaponProperties& props, uint32_t nameCrc, CStaticMesh* mesh) {
  props.m_nameCrc = nameCrc;
  props.m_pMesh = mesh;
  props.m_cleared = 0;
  // AddHeat tests heat >= threshold. With no heat per shot and a threshold of 0, the first shot
  // would test 0 >= 0 and overheat the weapon; a threshold of 1 is never reached.
  if (props.m_heatPerShot == 0.0f) props.m_overheatThreshold = 1.0f;
}

// ---- "EnemyWeaponType" ----

namespace ResourceManager {

// The field ids are computed once here, so ProcessField compares plain numbers.
EnemyWeaponHandler::EnemyWeaponHandler()
    : m_idMesh(Velmora::ResourceManager::CreateID("Mesh").GetValue()),
      m_idState(Velmora::ResourceManager::CreateID("AuthoredTransitionState").GetValue()),
      m_idFlashScale(Velmora::ResourceManager::CreateID("MuzzleFlashScale").GetValue()),
      m_idParticle(Velmora::ResourceManager::CreateID("MuzzleParticle").GetValue()),
      m_idFlashMesh(Velmora::ResourceManager::CreateID("MuzzleFlashMesh").GetValue()),
      m_idDroppedWeapon(Velmora::ResourceManager::CreateID("DroppedPlayerWeapon").GetValue()) {}

EnemyWeaponHandler::~EnemyWeaponHandler() { Shutdown(); }

// Starts a new batch: the old array goes and one of the announced size replaces it. Pointers
// obtained from FindDefinition, and the particle lists weapons keep, point into the old array and
// must not be used afterwards.
void EnemyWeaponHandler::Notify(const Id& /*type*/, const Velmora::ResourceManager::NotifyParams& params) {
  Shutdown();
  if (params.count > 0) {
    m_pDefs = new (std::nothrow) EnemyWeaponDefStruct[params.count];
    // A failed allocation leaves the count at 0, so BeginResource refuses the definitions instead
    // of writing through null.
    m_count = m_pDefs ? params.count : 0;
  }
}

// Prepares the slot at m_current without advancing it; EndResource moves on. Each accepted begin
// therefore needs its end, or the next resource reuses the slot.
bool EnemyWeaponHandler::BeginResource(const Id& type, int id) {
  if (m_current >= m_count) {
    SysPrintMsg("EnemyWeaponHandler: definition 0x%08x beyond the announced count (%d) refused\n", unsigned(id),
                m_count);
    return false;
  }
  EnemyWeaponDefStruct& def = m_pDefs[m_current];
  ResetDefStruct(def);
  def.m_nameCrc = uint32_t(id);
  def.m_typeId = type.GetValue();
  return true;
}

// Frees the mesh the definition owns and clears its own fields. Of the shared properties just the
// four below are set; the others keep the values they have.
void EnemyWeaponHandler::ResetDefStruct(EnemyWeaponDefStruct& def) {
  delete def.m_pMesh;
  def.m_nameCrc = 0;
  def.m_typeId = 0;
  def.m_pMesh = nullptr;
  def.m_pStateData = nullptr;
  def.m_stateSize = 0;
  def.m_muzzleFlashScale = 0.0f;
  def.m_muzzleParticles[0] = def.m_muzzleParticles[1] = 0;
  def.m_numMuzzleParticles = 0;
  def.m_muzzleFlashMesh = 0;
  def.m_droppedPlayerWeapon = 0;
  def.m_props.m_handFlags = 1;
  def.m_props.m_heatPerShot = 0.0f;
  def.m_props.m_overheatThreshold = 1.0f;
  def.m_props.m_kindCrc = 0;
}

void EnemyWeaponHandler::ProcessField(const Id& type, int id, const Field& field) {
  if (m_current >= m_count) return;
  EnemyWeaponDefStruct& def = m_pDefs[m_current];
  // A field for another id than the slot's starts the slot afresh under the new id, so values of
  // two definitions do not mix.
  if (def.m_nameCrc != uint32_t(id)) {
    ResetDefStruct(def);
    def.m_nameCrc = uint32_t(id);
    def.m_typeId = type.GetValue();
  }
  WeaponProperties& p = def.m_props;
  const uint32_t fid = field.GetID();
  if (fid == m_idMesh) {
    uint32_t size = 0;
    void* asset = Loading::ResourceManager::DefaultType::FindAsset(field, &size);
    // A repeated mesh field replaces the earlier mesh, which has to be freed first because the
    // definition owns it.
    delete def.m_pMesh;
    def.m_pMesh = asset ? new (std::nothrow) CStaticMesh(asset, size) : nullptr;
    return;
  }
  if (fid == m_idState) {
    uint32_t size = 0;
    const void* data = Loading::ResourceManager::DefaultType::FindAsset(field, &size);
    // The state data is a borrowed pointer into the asset, not a copy, so the asset must stay
    // loaded while weapons are constructed from it. An empty asset is stored as null with size 0.
    def.m_pStateData = size > 0 ? data : nullptr;
    def.m_stateSize = def.m_pStateData ? size : 0;
    return;
  }
  if (fid == m_idFlashScale) {
    def.m_muzzleFlashScale = field.GetFloat32();
    return;
  }
  if (fid == m_idParticle) {
    // The field may occur twice, filling the slots in stream order; a third is ignored because the
    // array has two places.
    if (def.m_numMuzzleParticles < 2) def.m_muzzleParticles[def.m_numMuzzleParticles++] = field.GetCRC();
    return;
  }
  if (fid == m_idFlashMesh) {
    def.m_muzzleFlashMesh = field.GetCRC();
    return;
  }
  if (fid == m_idDroppedWeapon) {
    def.m_droppedPlayerWeapon = field.GetCRC();
    return;
  }
  ProcessWeaponPropertyField(p, field);
}

// Publishes the slot. FindDefinition searches up to m_numFilled, so a definition still being read
// cannot be found.
void EnemyWeaponHandler::EndResource(const Id& /*type*/, int /*id*/) {
  if (m_current >= m_count) return;
  EnemyWeaponDefStruct& def = m_pDefs[m_current];
  FinishWeaponProperties(def.m_props, def.m_nameCrc, def.m_pMesh);
  ++m_current;
  m_numFilled = m_current;
}

// Can be called repeatedly: after the first call the pointer is null and the count 0. The meshes
// are deleted before the array because the definitions hold them as raw pointers.
void EnemyWeaponHandler::Shutdown() {
  for (int i = 0; i < m_count; ++i) delete m_pDefs[i].m_pMesh;
  delete[] m_pDefs;
  m_pDefs = nullptr;
  m_count = 0;
  m_current = 0;
  m_numFilled = 0;
}

// When two definitions share a name the one streamed first is returned. The pointer stays valid
// until the next Notify or Shutdown.
EnemyWeaponDefStruct* EnemyWeaponHandler::FindDefinition(unsigned crc) const {
  for (int i = 0; i < m_numFilled; ++i) {
    if (m_pDefs[i].m_nameCrc == crc) return &m_pDefs[i];
  }
  return nullptr;
}

}  // namespace ResourceManager

// ---- Class services ----

void CWeapon::InitClass() {
  // The handler is created once, but registration is repeated with each call.
  if (!sEnemyWeaponHandler) sEnemyWeaponHandler = new ResourceManager::EnemyWeaponHandler;
  Velmora::ResourceManager::Register(*sEnemyWeaponHandler, EnemyWeaponType());
}

void CWeapon::Shutdown() {
  // Frees the definitions but keeps the handler, which can take another batch later.
  if (sEnemyWeaponHandler) sEnemyWeaponHandler->Shutdown();
}

ResourceManager::EnemyWeaponDefStruct* CWeapon::FindDefinition(unsigned crc) {
  return sEnemyWeaponHandler ? sEnemyWeaponHandler->FindDefinition(crc) : nullptr;
}

// ---- Construction ----

CWeapon::CWeapon(InitStruct& init) {
  // Missing properties are reported and tolerated: kind, mesh, clip size and ammunition then count
  // as null or 0, and FireBullet returns at once.
  CStaticObject::Init();
  if (!init.properties) SysPrintMsg("no properties for weapon with crc: 0x%x \n", init.weaponCrc);
  m_weaponCrc = init.weaponCrc;
  m_pOwner = init.owner;
  m_pProperties = init.properties;
  m_uWeaponKind = m_pProperties ? m_pProperties->m_kindCrc : 0;
  m_pMesh = m_pProperties ? m_pProperties->m_pMesh : nullptr;
  if (m_uWeaponKind == kKindNoAmmo) m_uFlags |= kFlagNoAmmoUsed;
  // Picks one of five pitch factors, 0.8, 0.9, 1.0, 1.1 or 1.2, for the life of the weapon: a draw
  // of 3.7 is cut to 3 and gives 1.1. SendGunshot uses it for owners that are not players.
  m_pitchFactor = std::trunc(Random(0.0f, 4.9f)) * 0.1f + 0.8f;

  const int16_t maxAmmo = m_pProperties ? m_pProperties->m_maxAmmo : 0;
  const int16_t clipSize = m_pProperties ? m_pProperties->m_clipSize : 0;
  // All rounds start in the reserve and DoneReloading then fills the clip from it. With a maximum
  // of 120, a clip of 30 and 90 rounds given, the reserve is 90, the multiplayer reserve cap 60,
  // and after loading 30 rounds sit in the clip and 60 in reserve.
  m_reserveAmmo = std::min(maxAmmo, init.ammo);
  m_maxReserveMP = Word(std::max(0, m_reserveAmmo - clipSize));
  m_roundsInClip = 0;
  DoneReloading();

  if (m_pOwner) {
    const bool projectile = m_pProperties && m_pProperties->m_projectile != 0;
    // Fixed at construction from the owner's collision id at that moment; FireBullet hands it to
    // each bullet except low detail ones.
    m_bulletCollisionId = BulletIdFor(m_pOwner->GetCollisionId(), projectile);
  }

  if (const ResourceManager::EnemyWeaponDefStruct* def = FindDefinition(m_weaponCrc)) {
    if (def->m_pStateData)
      m_animState = Dornal::Character::State::Load(def->m_pStateData, int32_t(def->m_stateSize), nullptr);
    m_muzzleFlashScale = def->m_muzzleFlashScale;
    // Points into the definition's own array, so the definitions must outlive the weapon.
    m_pMuzzleParticles = def->m_muzzleParticles;
    m_numMuzzleParticles = def->m_numMuzzleParticles;
    // Needs m_uWeaponKind, set above, since grenades get no flash.
    SetupMuzzleFlash(def->m_muzzleFlashMesh);
  }

  // The static object registered its tracker in Init; a weapon is tracked as an "other" object.
  m_proximityTracker.Set(this, ProximityTracker::MSG_OTHER);
  CScene::Add(*this, m_pOwner);
  if (m_pMesh && m_pRenderNode) {
    m_pRenderNode->Init(m_pMesh);
    m_pRenderNode->SetDistanceFadeValues(25.0f, 30.0f);
  }
}

CWeapon::~CWeapon() {
  if (CScene::IsNodeInScene(*this) && !CScene::IsLocked()) CScene::Remove(*this);
  ReleaseMuzzleFlash();
  UnRegisterProximityTracker(&m_proximityTracker);
  m_muzzleLight.Reset();
  m_animState = nullptr;
}

// A weapon freed with its pool (a level's end) was never marked, so its flash prop is still ours.
void CWeapon::ReleaseMuzzleFlash() {
  // The member is cleared before the flash is given up. While the scene is locked its nodes may
  // not be removed, so the flash is marked for later destruction; otherwise it leaves the scene
  // and is destroyed now.
  CStaticObject* flash = m_pMuzzleFlash;
  if (!flash) return;
  m_pMuzzleFlash = nullptr;
  if (CScene::IsLocked()) {
    flash->MarkForDestruction(1);
    return;
  }
  if (CScene::IsNodeInScene(*flash)) CScene::Remove(*flash);
  flash->Destroy();
}

// Lets go of what the weapon created before the base class marks the weapon itself. Clearing
// m_pMuzzleFlash keeps the destructor from releasing the flash a second time, and the light is
// reached through a weak pointer because it may have ended already.
void CWeapon::MarkForDestruction(int frames) {
  if (m_pScript) {
    DestroyBSObject(m_pScript);
    m_pScript = nullptr;
  }
  if (m_pMuzzleFlash) {
    m_pMuzzleFlash->MarkForDestruction(1);
    m_pMuzzleFlash = nullptr;
  }
  if (CAnimLight* light = m_muzzleLight.Get()) light->MarkForDestruction(1);
  CStaticObject::MarkForDestruction(frames);
}

// ---- Ammunition ----

void CWeapon::DoneReloading() {
  // Moves as many rounds as fit from reserve to clip. With a clip of 30 holding 10, a reserve of
  // 15 gives 25 and 0, while a reserve of 50 gives 30 and 30.
  m_uFlags &= ~kFlagReloading;
  const int clipSize = m_pProperties ? m_pProperties->m_clipSize : 0;
  // Infinite ammunition fills the clip and leaves the reserve as it was.
  if (HasFlag(kFlagInfiniteAmmo)) {
    m_roundsInClip = int16_t(clipSize);
    return;
  }
  if (m_roundsInClip + m_reserveAmmo < clipSize) {
    m_roundsInClip = int16_t(m_roundsInClip + m_reserveAmmo);
    m_reserveAmmo = 0;
    return;
  }
  const int moved = clipSize - m_roundsInClip;
  // A clip that is already full, or over its size after SetAmmo, gives nothing back to the
  // reserve.
  if (moved <= 0) return;
  m_reserveAmmo = int16_t(m_reserveAmmo - moved);
  m_roundsInClip = int16_t(clipSize);
}

void CWeapon::StartReloading() {
  m_uFlags |= kFlagReloading;
  EndFiringLoop();
}

// Moves one round, for weapons loaded round by round. It does not touch the reloading flag;
// DoneReloading clears that.
void CWeapon::ReloadSingle() {
  const int clipSize = m_pProperties ? m_pProperties->m_clipSize : 0;
  if (m_roundsInClip < clipSize && m_reserveAmmo > 0) {
    ++m_roundsInClip;
    --m_reserveAmmo;
  }
}

void CWeapon::AddAmo(int16_t n, bool quiet) {
  // Tested before the rounds are added, because afterwards the total would no longer be 0 and the
  // player's reload would not be requested.
  if (HasFlag(kFlagEquippedByPlayer) && !quiet && m_roundsInClip + m_reserveAmmo == 0 && m_pOwner) {
    if (Player* player = m_pOwner->AsPlayer()) player->ReloadWeapon();
  }
  m_reserveAmmo = int16_t(m_reserveAmmo + n);
  // Grenades go to the clip before the cap is applied, so the cap cuts just what remains. With an
  // empty clip of 1, a cap of 3 and 4 added, the result is 1 and 3; capping first would leave 1
  // and 2.
  if (m_uWeaponKind == kKindGrenade) DoneReloading();
  const int cap = GetMaxReserveAmo();
  if (m_reserveAmmo > cap) m_reserveAmmo = int16_t(cap);
}

// Sets both counts as given, without applying the clip size or the reserve cap.
void CWeapon::SetAmmo(unsigned clip, unsigned reserve) {
  m_roundsInClip = int16_t(clip);
  m_reserveAmmo = int16_t(reserve);
}

void CWeapon::DecreaseAmmoCount() {
  const int clipSize = m_pProperties ? m_pProperties->m_clipSize : 0;
  // A weapon without a clip draws straight from the reserve. Neither count goes below 0.
  if (clipSize == 0) {
    if (m_reserveAmmo > 0) --m_reserveAmmo;
  } else if (m_roundsInClip > 0) {
    --m_roundsInClip;
  }
}

// Takes the total including the clip and stores the reserve part: 100 with a clip of 30 is kept as
// 70, and GetMaxAmo adds the 30 back.
void CWeapon::SetMaxAmmoMP(int n) { m_maxReserveMP = Word(n - (m_pProperties ? m_pProperties->m_clipSize : 0)); }

void CWeapon::SetNotConsumingAmmo(bool on) {
  // Weapons of this kind can never be switched to using ammunition.
  if (m_uWeaponKind == kKindNoAmmo) on = true;
  SetFlag(kFlagNoAmmoUsed, on);
}

int CWeapon::GetMaxAmo() const {
  const int clipSize = m_pProperties ? m_pProperties->m_clipSize : 0;
  if (BaseCurrentLevelIsMultiplayer()) return m_maxReserveMP + clipSize;
  return m_pProperties ? m_pProperties->m_maxAmmo : 0;
}

// The reserve cap leaves out the clip. In multiplayer it is the weapon's own stored value,
// otherwise it follows from the shared properties.
int CWeapon::GetMaxReserveAmo() const {
  if (BaseCurrentLevelIsMultiplayer()) return m_maxReserveMP;
  return m_pProperties ? m_pProperties->m_maxAmmo - m_pProperties->m_clipSize : 0;
}

// ---- Firing modes ----

void CWeapon::Shoot(EWeaponShootType mode, float param, float fuse) {
  m_shootMode = mode;
  m_shotParam = param;
  if (fuse != -1.0f) m_fuseOverride = fuse;
  if (m_pProperties && m_pProperties->m_loopingSound) StartFiringLoop();
}

void CWeapon::StopFiring() {
  m_shootMode = WEAPON_SHOOT_IDLE;
  EndFiringLoop();
}

bool CWeapon::OwnerIsPlayer() const { return m_pOwner && m_pOwner->AsPlayer(); }

bool CWeapon::CheatUnlimitedAmmo() const { return g_cheats.m_switch[kUnlimitedAmmoCheat] != 0 && OwnerIsPlayer(); }

void CWeapon::BeginUpdate(float frames) {
  QPROFILE("CWeapon");
  CStaticObject::BeginUpdate(frames);
}

void CWeapon::PostUpdate(float frames) {
  QPROFILE("CWeapon");
  CStaticObject::PostUpdate(frames);
  // Cleared before the mode runs and set again by FireBullet, so UpdateMuzzleFlash at the end of
  // this call can tell whether a shot was fired in this update.
  m_uFlags &= ~kFlagFiredThisFrame;
  // Keeps at least one round in reserve, so a reload finds something to move.
  if (CheatUnlimitedAmmo() && m_reserveAmmo == 0) m_reserveAmmo = 1;
  switch (m_shootMode) {
    case WEAPON_SHOOT_LOOP:
      RunFiringLoop(frames);
      break;
    case WEAPON_SHOOT_SINGLE:
    case WEAPON_SHOOT_SINGLE_ALT: {
      const EWeaponShootType mode = m_shootMode;
      // Reset before firing, so one request gives one shot and a mode set while FireBullet runs is
      // not overwritten. Unlike the loop, this path does not test cooldown, clip or reloading.
      m_shootMode = WEAPON_SHOOT_IDLE;
      FireBullet();
      m_prevShootMode = mode;
      break;
    }
    default:
      RunIdle(frames);
      break;
  }
  CoolDown(frames);
  UpdateMuzzleFlash(frames);
}

// Waits out the cooldown or fires, not both in one update. FireBullet adds the fire delay to what
// is left, so an overshoot shortens the next wait: 0.5 left minus 1 frame is -0.5, and a delay of
// 6 then gives 5.5.
void CWeapon::RunFiringLoop(float frames) {
  if (m_cooldown > 0.0f) {
    m_cooldown -= frames;
  } else if ((m_roundsInClip > 0 || UsesNoAmmo()) && !IsReloading()) {
    FireBullet();
  }
  // Raised in each update that ends without cooldown, so it repeats while the clip is empty or a
  // reload is under way. RunIdle raises it just when the cooldown runs out.
  if (m_cooldown <= 0.0f && m_pOwner) m_pOwner->TriggerScriptEvent(kEventCooledDown, nullptr);
  m_prevShootMode = WEAPON_SHOOT_LOOP;
}

void CWeapon::RunIdle(float frames) {
  if (m_cooldown > 0.0f) {
    m_cooldown -= frames;
    if (m_cooldown <= 0.0f && m_pOwner) m_pOwner->TriggerScriptEvent(kEventCooledDown, nullptr);
  }
  // A vehicle's weapon stops from the second idle update in a row, since m_prevShootMode still
  // holds the mode of the update before. That is why the member is written last.
  if (m_pOwner && m_pOwner->AsVehicle() && m_prevShootMode == WEAPON_SHOOT_IDLE) StopFiring();
  if (m_roundsInClip == 0 && !IsReloading()) StopFiring();
  m_prevShootMode = WEAPON_SHOOT_IDLE;
}

void CWeapon::CoolDown(float frames) {
  if (m_heat <= 0.0f) return;
  // An overheated weapon cools twice as fast, but stays overheated until the heat is back at 0: a
  // heat of 60 takes 30 frames instead of 60.
  m_heat -= m_bOverheated ? 2.0f * frames : frames;
  if (m_heat <= 0.0f) {
    m_heat = 0.0f;
    m_bOverheated = 0;
  }
}

void CWeapon::UpdateMuzzleFlash(float frames) {
  if (!HasFlag(kFlagMuzzleFlashActive)) {
    if (m_pMuzzleFlash) m_pMuzzleFlash->StaticObjectSetDrawEnabled(false);
    return;
  }
  // A new roll is drawn in each update while the flash is active; ShowMuzzleEffects uses it at the
  // next shot.
  m_flashRoll = Random(0.0f, 2.0f * kTwoPi);
  // The update that fired does not count toward the flash time, so the flash is drawn at least
  // once. When the time runs out the flag is dropped here and the prop hidden in the next update.
  if (HasFlag(kFlagFiredThisFrame)) return;
  m_flashTime += frames;
  if (m_flashTime > m_flashDuration) {
    m_uFlags &= ~kFlagMuzzleFlashActive;
    m_flashTime = 0.0f;
  }
}

// ---- Firing ----

void CWeapon::FireBullet() {
  if (!m_pProperties) return;
  const WeaponProperties& props = *m_pProperties;
  const bool projectile = props.m_projectile != 0;
  const bool lowDetail = HasFlag(kFlagLowDetailFiring);
  IAvatarContext* avatar = m_pOwner ? m_pOwner->AsAvatarContext() : nullptr;
  Player* player = m_pOwner ? m_pOwner->AsPlayer() : nullptr;
  // Starts at the firing point so that SendGunshot has a position even if no bullet is made.
  CVector3 lastBulletPos = m_vFirePos;
  CMatrix muzzle;
  const bool hasMuzzle = GetMuzzleMatrix(muzzle);

  for (int i = 0; i < props.m_bulletsPerShot; ++i) {
    // Finds an axis to tilt the shot about. Without a camera it crosses the aim with the x or z
    // axis, choosing the one the aim is not parallel to: an aim of (1, 0, 0) crossed with x would
    // give a zero axis, so z is taken.
    const CVector3& d0 = m_vAimDir;
    CVector3 axis;
    if (avatar && avatar->GetCamera()) {
      avatar->GetCamera()->GetUpward(axis);
    } else if (std::fabs(d0.x) <= std::fabs(d0.z)) {
      axis = Cross(CVector3(1.0f, 0.0f, 0.0f), d0);
    } else {
      axis = Cross(d0, CVector3(0.0f, 0.0f, 1.0f));
    }

    // Counted per projectile, so a shot of eight bullets adds eight to the player's statistics.
    if (player && projectile) {
      int weaponClass = 4;
      if (m_uWeaponKind == kKindCountedApart) weaponClass = 0;
      if (m_uWeaponKind == kKindNoAmmo) weaponClass = 1;
      if (m_uWeaponKind == kKindGrenade) weaponClass = 2;
      GetLevelStats(player->GetPlayerIndex()).Notify(EGameplayStatCategory(0), weaponClass, 1);
    }

    // Avatars spread by their current accuracy and AI owners by the definition's value; any other
    // owner shoots straight.
    float spread = 0.0f;
    if (avatar) {
      spread = avatar->GetAccuracy() * 0.1f;
    } else if (m_pOwner && m_pOwner->GetAIObject()) {
      spread = props.m_spread;
    }
    CMatrix rot;
    // Tilts by a random angle up to the spread, then turns by a random roll about the aim. Without
    // the roll the bullets would scatter along one line instead of inside a cone.
    rot.BuildRot(axis, Random(spread, -spread));

    const float roll = Random(0.0f, kTwoPi);
    m_vAimDir = Unit(m_vAimDir);
    // A copy, so this bullet's direction stays fixed while the script event below runs.
    const CVector3 d = m_vAimDir;
    rot.Rotate(d, roll);

    if (player) {
      m_pOwner->TriggerScriptEvent(kEventPlayerFired, nullptr);
      if (!projectile && m_uWeaponKind == kKindGrenade) {
        const CVector3 up(0.0f, 0.0f, 1.0f);
        // Replaces the spread by a fixed turn about the horizontal axis across the aim. For an aim
        // of (0, 1, 0) the nested products give (1, 0, 0).
        rot.BuildRot(Cross(d, Cross(Cross(d, up), d)), kGrenadeRaise);
      }
    }

    CVector3 dir = TransformDirection(d, rot);
    dir = Unit(dir);
    const float speed = props.m_muzzleSpeed * m_speedFactor;
    CBullet* bullet = g_BulletFactory.CreateBullet(props.m_bulletCrc, m_uWeaponKind, projectile, m_vFirePos, dir, speed,
                                                   lowDetail ? CLSN_ID_NONE : m_bulletCollisionId, m_shotParam,
                                                   m_pOwner, 0xffffffffu);
    // A refused bullet ends the whole shot. The fire delay still applies, but no round is taken,
    // and no sound or heat follows.
    if (!bullet) {
      m_cooldown += float(props.m_fireDelay);
      return;
    }
    lastBulletPos = WorldPos(*bullet);
    ++m_numBulletsFired;
    // The casts rely on the same projectile flag that was passed to CreateBullet, so the factory
    // must return the class that flag asks for.
    if (projectile) static_cast<CProjectileBullet*>(bullet)->SetPlayerTracerEmitterPos(m_vPlayerTracerEmitter);
    if (lowDetail) bullet->m_fLifetime = kLowDetailLifetime;
    // A negative override means none, and the bullet keeps the fuse of its definition.
    if (!projectile && m_fuseOverride >= 0.0f) static_cast<CThrownBullet*>(bullet)->SetDetonationTime(m_fuseOverride);

    m_uFlags |= kFlagMuzzleFlashActive;
    // The bullet starts from the firing point, not the muzzle. For a player the tracer or the
    // visible prop is therefore shifted to the muzzle, if the mesh has one.
    if ((projectile || IsMainGun()) && player && hasMuzzle) {
      const CVector3 at = muzzle.GetRow(3);
      if (projectile)
        static_cast<CProjectileBullet*>(bullet)->SetTracerStartPos(at);
      else
        static_cast<CThrownBullet*>(bullet)->SetBulletViewOffset(at);
    }
  }

  // One shot costs one round however many bullets it made. The round is taken before SendGunshot,
  // so the sound event reports the rounds left after the shot.
  if (!CheatUnlimitedAmmo() && !UsesNoAmmo() && !lowDetail) DecreaseAmmoCount();
  m_uFlags |= kFlagFiredThisFrame;
  SendGunshot(lastBulletPos);
  m_cooldown += float(props.m_fireDelay);
  AddHeat();
  ShowMuzzleEffects();
}

void CWeapon::SendGunshot(const CVector3& lastBulletPos) {
  const WeaponProperties& props = *m_pProperties;
  PositionSoundEmitter emitter;
  // The sound comes from the owner's position, or from the weapon's when nobody owns it.
  const CVector3 ownerPos = m_pOwner ? WorldPos(*m_pOwner) : WorldPos(*this);
  emitter.SetPosition(ownerPos);
  GunshotSoundEvent event;
  event.m_pEmitter = &emitter;
  if (Player* player = m_pOwner ? m_pOwner->AsPlayer() : nullptr) {
    event.m_playerFlag = 1;
    event.m_pitchMultiplier = 1.0f;
    event.m_ironSights = player->IsEnabled(kIronSightBit) ? 1 : 0;
  } else {
    event.m_playerFlag = 0;
    event.m_pitchMultiplier = m_pitchFactor;
  }
  // The loop requested by Shoot begins here, with the first bullet fired, so a trigger pull that
  // fires nothing starts no loop.
  if (m_bStartLoopingSound) {
    m_bStartLoopingSound = 0;
    BeginLoopingSound();
  }
  const bool computerShooter = m_pOwner && !m_pOwner->AsPlayer();
  // Direction and distance to the nearest avatar, for both the shooter and the last bullet, are
  // worked out just for shooters that are not players.
  if (computerShooter && (props.m_projectile || IsMainGun()) && !HasFlag(kFlagLowDetailFiring)) {
    if (SceneNode* listener = CScene::FindClosestAvatarNode(ownerPos)) {
      const CVector3 at = listener->GetTMLocalToWorld().GetRow(3);
      event.m_azimuth = GetAzimuth(ownerPos, listener);
      event.m_distance = at.Distance(ownerPos);
      event.m_bulletAzimuth = GetAzimuth(lastBulletPos, listener);
      event.m_bulletDistance = int(at.Distance(lastBulletPos));
    }
  }
  event.m_gunType = props.m_gunSoundType;
  event.m_clipRounds = m_roundsInClip;
  event.m_clipSize = props.m_clipSize;
  event.SendEvent();
}

void CWeapon::AddHeat() {
  // Shots fired while overheated add no heat and do not repeat the sound; CoolDown clears the
  // state.
  if (m_bOverheated) return;
  m_heat += m_pProperties->m_heatPerShot;
  if (m_heat >= m_pProperties->m_overheatThreshold) {
    m_bOverheated = 1;
    PlayOverheatSound();
  }
}

void CWeapon::ShowMuzzleEffects() {
  // A weapon with neither flash nor particles also gets no muzzle light and no shell from here.
  if (!m_pMuzzleFlash && m_numMuzzleParticles == 0) return;
  CMatrix muzzle;
  if (!GetMuzzleMatrix(muzzle)) return;
  Player* player = m_pOwner ? m_pOwner->AsPlayer() : nullptr;

  if (m_pMuzzleFlash) {
    CMatrix turn;
    turn.BuildRot(CVector3(0.0f, 1.0f, 0.0f), -m_flashRoll);
    // The roll is applied in the flash's own space, about its y axis, before the muzzle transform.
    // The position is then set to the muzzle's.
    CMatrix flash;
    flash.Multiply(turn, muzzle);
    flash.SetPos(muzzle.GetRow(3));
    m_pMuzzleFlash->SetTMLocalToWorld(flash);
    m_pMuzzleFlash->StaticObjectSetDrawEnabled(true);
    m_pMuzzleFlash->SetAlphaBase(Random(0.1f, 0.5f));
  }
  for (int i = 0; i < m_numMuzzleParticles; ++i) {
    IParticleSystem* ps = CPSManager::Create(m_pMuzzleParticles[i], true);
    if (!ps) continue;
    ps->SetTMLocalToWorld(muzzle);
    const Player* viewer = MultiplayerPlayerOwner();
    if (IRenderNode* node = ps->GetRenderNode(); node && viewer) RestrictToView(*node, viewer->GetPlayerIndex());
  }
  // The light and the shell below are for weapons not held by a player, and are judged from the
  // first avatar's view alone.
  if (player || CScene::GetNumAvatars() == 0) return;
  Player* viewer = CScene::GetAvatarPlayer(0);
  if (!viewer) return;
  float cosine = 0.0f;
  float distanceSquared = 0.0f;
  viewer->SceneNodeVisibility(*this, cosine, distanceSquared);
  // A cosine of 0 or less puts the weapon beside or behind the viewer, where light and shell are
  // not worth creating.
  if (cosine <= 0.0f) return;
  // A light that still exists is restarted instead of adding a second one for each shot of a
  // burst.
  if (CAnimLight* light = m_muzzleLight.Get()) {
    light->GenerateFromDef();
  } else {
    m_muzzleLight.Set(CAnimLightManager::CreateAnimLight(kMuzzleLight, muzzle));
  }
  if (CAnimLight* light = m_muzzleLight.Get()) light->m_priority = 0;
  const bool vehicle = m_pOwner && m_pOwner->AsVehicle();
  if (!vehicle && distanceSquared <= kShellNearSquared && !HasFlag(kFlagLowDetailFiring))
    CreateEjectedShell(kEjectedShell);
}

// ---- Sounds ----

void CWeapon::StartFiringLoop() {
  // Just raises a request, and not while a loop is already playing; SendGunshot starts the sound.
  if (m_loopingSoundId == 0 && m_pProperties && m_pProperties->m_loopingSound) m_bStartLoopingSound = 1;
}

void CWeapon::EndFiringLoop() {
  if (m_loopingSoundId != 0) {
    GunshotSoundEvent().EndEvent(m_loopingSoundId);
    m_loopingSoundId = 0;
  }
  // An end event is sent even if no loop id was held, provided there is an avatar and the weapon
  // has properties.
  if (CScene::GetNumAvatars() < 1 || !m_pProperties) return;
  PositionSoundEmitter emitter;
  emitter.SetPosition(WorldPos(*this));
  GunshotSoundEvent event;
  event.m_end = 1;
  FillLoopEvent(event, emitter);
  event.SendEvent();
}

void CWeapon::FillLoopEvent(GunshotSoundEvent& event, PositionSoundEmitter& emitter) const {
  event.m_gunType = m_pProperties->m_gunSoundType;
  event.m_clipRounds = m_roundsInClip;
  event.m_clipSize = m_pProperties->m_clipSize;
  // The player hears its own loop without a position; anyone else's comes from the weapon.
  event.m_playerFlag = OwnerIsPlayer() ? 1 : 0;
  if (!event.m_playerFlag) event.m_pEmitter = &emitter;
}

void CWeapon::BeginLoopingSound() {
  if (!m_pProperties) return;
  PositionSoundEmitter emitter;
  emitter.SetPosition(WorldPos(*this));
  GunshotSoundEvent event;
  event.m_looping = 1;
  FillLoopEvent(event, emitter);
  // The old loop is ended before its id is overwritten; otherwise nothing could stop it any more.
  if (m_loopingSoundId != 0) GunshotSoundEvent().EndEvent(m_loopingSoundId);
  m_loopingSoundId = event.SendEvent();
}

namespace {
void PlayAliasAt(uint32_t alias, const CVector3& at) {
  PositionSoundEmitter emitter;
  emitter.SetPosition(at);
  SoundAliasEvent event(alias, 1.0f, &emitter);
  event.SendEvent();
}
}  // namespace

void CWeapon::PlayNPCMeleeImpactSound() { PlayAliasAt(kMeleeImpactAlias, WorldPos(*this)); }

void CWeapon::PlayOverheatSound() { PlayAliasAt(kOverheatAlias, WorldPos(*this)); }

void CWeapon::PlayNPCReloadSound(int phase) {
  PositionSoundEmitter emitter(WorldPos(*this));
  NPCReloadSoundEvent event;
  event.m_pEmitter = &emitter;
  event.m_playerFlag = 0;
  // Phases count from 0, the event's reload sounds from 1.
  event.m_reloadSound = phase + 1;
  event.m_gunType = m_pProperties ? m_pProperties->m_gunSoundType : 0;
  event.SendEvent();
}

void CWeapon::PlayPCDryFireSound() {
  if (!OwnerIsPlayer() || !m_pProperties) return;
  PositionSoundEmitter emitter;
  emitter.SetPosition(WorldPos(*m_pOwner));
  GunshotSoundEvent event;
  event.m_pEmitter = &emitter;
  event.m_dryFire = 1;
  event.m_playerFlag = 1;
  event.m_gunType = m_pProperties->m_gunSoundType;
  event.m_clipRounds = m_roundsInClip;
  event.m_clipSize = m_pProperties->m_clipSize;
  event.SendEvent();
}

// ---- Muzzle flash and shells ----

void CWeapon::CreateEjectedShell(int type) {
  CThrownObject* shell = CreateSpecialThrownObject(nullptr, type);
  if (!shell) return;
  CMatrix local;
  local.GetSlot(0);
  local.Rotate(CVector3(1.0f, 0.0f, 0.0f), Random(-kPi / 2.0f, kPi / 2.0f));
  local.Rotate(CVector3(0.0f, 1.0f, 0.0f), Random(-kPi / 2.0f, kPi / 2.0f));
  local.Rotate(CVector3(0.0f, 0.0f, 1.0f), Random(-kPi / 2.0f, kPi / 2.0f));
  local.SetPos(CVector3(0.0f, 0.1f, 0.1f));
  CMatrix world;
  world.Multiply(local, GetTMLocalToWorld());
  shell->SetTMLocalToWorld(world);
  shell->SetCollisionId(CLSN_ID_NONE);

  CMatrix tilt;
  // Tilts the throw by up to 0.1 radians, so a z speed of 1.36 gains at most about 0.14 along y.
  // Tilt comes first, in the weapon's space, and the result is then turned into world space.
  tilt.BuildRot(CVector3(1.0f, 0.0f, 0.0f), Random(-0.1f, 0.1f));
  const CVector3 v(Random(1.5f, 1.8f), 0.0f, Random(1.35f, 1.38f));
  CVector3 velocity = TransformDirection(TransformDirection(v, tilt), GetTMLocalToWorld());
  if (m_pOwner) {
    const CVector3 ownerVelocity = m_pOwner->GetWorldLinearVelocity();
    // The owner's velocity is added so that shells from a moving shooter do not seem to fall
    // behind.
    if (ownerVelocity.Length() > 0.0f) velocity = Sum(velocity, ownerVelocity);
  }
  shell->SetVelocity(velocity);
}

void CWeapon::SetupMuzzleFlash(unsigned crc) {
  if (m_uWeaponKind == kKindGrenade) return;
  m_pMuzzleFlash = StaticObjectFactory::AllocateStaticObject(int(crc), 6, -1, nullptr, nullptr, -1);
  if (!m_pMuzzleFlash) return;
  CMatrix local;
  local.GetSlot(0);
  local.SetPos(CVector3(0.0f, 0.0f, Random(0.0f, 20.0f)));
  m_pMuzzleFlash->Attach(*this, InheritFromParent::POSITION_AND_ORIENTATION, local);
  // Drawn from the start, but the first UpdateMuzzleFlash without a shot hides it.
  m_pMuzzleFlash->StaticObjectSetDrawEnabled(true);
  // The flash is its own light source: scene lights would only darken it.
  if (CStaticMesh* mesh = m_pMuzzleFlash->GetMesh()) mesh->EnableLighting(false);
  CRigidRenderNode* node = m_pMuzzleFlash->m_pRenderNode;
  if (!node) return;
  node->SetDistanceFadeValues(10.0f, 15.0f);
  if (const Player* player = MultiplayerPlayerOwner()) RestrictToView(*node, player->GetPlayerIndex());
}

namespace {
// The player sees the object where it is; every other view sees it at the weapon's point.
void SetViewOffset(CStaticObject& object, const CMatrix& weaponWorld, const CVector3& local, const Player& player) {
  if (!object.m_pRenderNode) return;
  // The local point is turned and moved by the weapon's matrix, and the object's position is
  // subtracted. With an unrotated weapon at (10, 0, 0), a point (0.1, 0, 0.1) and the object at
  // (9, 0, 0), the offset is (1.1, 0, 0.1).
  const CVector3 world = Sum(TransformDirection(local, weaponWorld), weaponWorld.GetRow(3));
  object.m_pRenderNode->SetViewOffset(Diff(world, WorldPos(object)));
  object.m_pRenderNode->m_uViewport = uint8_t(player.GetPlayerIndex());
}
}  // namespace

void CWeapon::ApplyViewOffsetForEjectedShell(CThrownObject* shell, Player* player) {
  if (!shell || !player) return;
  SetViewOffset(*shell, GetTMLocalToWorld(), CVector3(0.1f, 0.0f, 0.1f), *player);
}

void CWeapon::ApplyViewOffsetForMuzzleFlash(CStaticObject* flash, Player* player) {
  if (!flash || !player) return;
  // A muzzle on the mesh's first node is taken as no muzzle at all: the flash keeps its offset.
  CMatrix point;
  int32_t node = 0;
  if (!m_pMesh || !m_pMesh->FindAttachPoint(kMuzzleAttachPoint, point, &node) || node == 0) return;
  SetViewOffset(*flash, GetTMLocalToWorld(), point.GetRow(3), *player);
}

// Combines the attach point with the weapon's world matrix, local factor first. On false the
// output is left untouched, so callers must test the result before reading it.
bool CWeapon::GetMuzzleMatrix(CMatrix& out) {
  CMatrix local;
  if (!GetAttachPointMatrix(kMuzzleAttachPoint, local)) return false;
  out.Multiply(local, GetTMLocalToWorld());
  return true;
}

// Null outside multiplayer even for a player's weapon, so flash and particles are then not
// restricted to one view.
Player* CWeapon::MultiplayerPlayerOwner() const {
  if (!m_pOwner || !BaseCurrentLevelIsMultiplayer()) return nullptr;
  return m_pOwner->AsPlayer();
}
