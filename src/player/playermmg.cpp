// The player on a mounted machine gun: manning it and leaving it, and where the AI aims at him.
#include "ai/mmgpoint.h"
#include "ai/runtimerig.h"
#include "ai_script/bsobject.h"
#include "corelib/crc32.h"
#include "corelib/math_matrix.h"
#include "display/camera.h"
#include "object/animobjectfactoryprivate.h"
#include "physics/physkitbase.h"
#include "player/csaentry.h"
#include "player/player.h"
#include "player/player_local.h"
#include "player/playerarms.h"
#include "player/playerweaponobject.h"
#include "statemachine/event.h"
#include "weapons/weapon.h"

namespace {

// The gun point hears this when the player is taken off it at once.
constexpr uint32_t kEventForcedDismount = 0x5F2555D5;
constexpr int kMountedGunRounds = 10000;
// The view on a gun: 15 degrees down to 17 up.
constexpr float kMountedPitchMin = -0.26179942f;
constexpr float kMountedPitchMax = 0.296706f;
// The player stands this far behind the gun, and lands this far behind it when he leaves.
constexpr float kMountBehind = 0.75f;
constexpr float kDismountBehind = 1.5f;
// Mounting from a ledge: the floor is looked for between these heights about the player.
constexpr float kFloorSearchAbove = 0.5f;
constexpr float kFloorSearchBelow = 2.0f;
// Leaving: a ceiling this close above the landing place holds the player under it.
constexpr float kHeadroom = 0.5f;
constexpr EClsnId kHeadroomFilter = EClsnId(19);
constexpr const char* kChestJoint = "JO_thoracic";

void SetTranslation(CMatrix& m, const CVector3& at) {
  m.m[3][0] = at.x;
  m.m[3][1] = at.y;
  m.m[3][2] = at.z;
}

// The matrix moved `distance` back along its forward axis.
void MoveBack(CMatrix& m, float distance) {
  // Row 1 is the forward axis and row 3 the translation, as in the movement code. The axis is
  // taken to have length one, and a tilted one shifts the height as well.
  const CVector3 forward = m.GetRow(1);
  SetTranslation(m, CVector3(m.m[3][0] - forward.x * distance, m.m[3][1] - forward.y * distance,
                             m.m[3][2] - forward.z * distance));
}

// A missing object, weapon or property record gives 0, so callers can compare kinds without
// testing each link.
uint32_t KindOf(const PlayerWeaponObject* weapon) {
  const CWeapon* w = weapon ? weapon->GetWeapon() : nullptr;
  return w && w->GetProperties() ? w->GetProperties()->m_kindCrc : 0;
}

}  // namespace

// The chest joint is read in the space of the arms and carried into the world by the player's
// matrix. Without arms, or without the joint, the player's own position is returned instead.
CVector3 Player::GetLocation() const {
  CVector3 local;
  if (!m_arms || !m_arms->GetBonePosition(kChestJoint, local)) return WorldPosition(*this);
  const float point[3] = {local.x, local.y, local.z};
  float world[3];
  MATRIX4_vect3mult3(point, GetTMLocalToWorld().m, world);
  return CVector3(world[0], world[1], world[2]);
}

// The weapon in hand must not be a mounted gun already and must be ready to switch, because
// AttachToMMG ends by asking for a weapon switch.
bool Player::CanAttachToMMG() const {
  return !m_dead && m_pWeapon && KindOf(m_pWeapon) != kKindMountedGun && m_pWeapon->m_switchReady != 0;
}

bool Player::CanDetachFromMMG() const { return m_pMMGWeapon && m_pMMGWeapon->m_ready != 0; }

void Player::SaveViewForMMG() {
  m_pWeaponBeforeMMG = m_pWeapon;
  m_viewBeforeMMG = {m_pitch,    m_yaw,      m_pitchLimitOn, m_headingLimitOn,
                     m_pitchMin, m_pitchMax, m_headingMin,   m_headingMax};
}

// The two limit flags are written back with the angles, since SetTurnLimitX and SetTurnLimitZ can
// only switch limits on. The body matrix is not touched; the next Turn off the gun rebuilds it
// from m_yaw.
void Player::RestoreViewAfterMMG() {
  m_pitch = m_viewBeforeMMG.pitch;
  m_yaw = m_viewBeforeMMG.yaw;
  m_pitchLimitOn = m_viewBeforeMMG.pitchLimitOn;
  m_headingLimitOn = m_viewBeforeMMG.headingLimitOn;
  m_pitchMin = m_viewBeforeMMG.pitchMin;
  m_pitchMax = m_viewBeforeMMG.pitchMax;
  m_headingMin = m_viewBeforeMMG.headingMin;
  m_headingMax = m_viewBeforeMMG.headingMax;
}

// PlayerTeleported reads the position from the matrix, so it comes last. Without it the desired
// position would still be the old place, and the next physics step would pull the player back
// there.
void Player::PlaceForMMG(const CMatrix& placement) {
  SetTMLocalToWorld(placement);
  if (m_pCamera) m_pCamera->SetTMLocalToWorld(placement);
  PlayerTeleported();
}

void Player::AttachToMMG(int weaponCRC, const CMatrix& place) {
  if (!CanAttachToMMG()) return;
  const CVector3 me = WorldPosition(*this);
  CMatrix placement = place;
  float z = me.z;
  if (!IsEnabled(AVATAR_ON_GROUND)) {
    // From a ledge: down onto the floor below, when there is one within reach.
    CVector3 floor;
    // A blocked line means there is a floor, and its hit point is the new height. From z 3.0 the
    // line runs from 3.5 down to 1.0; a floor at 1.2 puts the player at 1.2, and no hit leaves him
    // at 3.0.
    if (!HasLineOfSight(CVector3(me.x, me.y, me.z + kFloorSearchAbove), CVector3(me.x, me.y, me.z - kFloorSearchBelow),
                        &floor))
      z = floor.z;
  }
  SetTranslation(placement, CVector3(place.m[3][0], place.m[3][1], z));
  MoveBack(placement, kMountBehind);
  PlaceForMMG(placement);
  // While this flag is set, ObjectMove and ChangeStance do nothing, Turn steers the gun instead of
  // the body, and PhysKitUpdate adds no gravity.
  Enable(AVATAR_ON_MMG);

  const uint32_t crc = uint32_t(weaponCRC);
  PlayerWeaponObject* gun = AnimObjectFactoryPrivate::CreateObjectPlayerWeapon(crc);
  // A gun that fails to initialise is destroyed and mounting goes on with a null one: the view is
  // still saved and limited, but no switch event is sent.
  if (gun && !gun->Init(crc, kMountedGunRounds, this)) {
    gun->Destroy();
    gun = nullptr;
  }
  m_pMMGWeapon = gun;
  if (gun) {
    if (CWeapon* w = gun->GetWeapon()) w->SetAmmo(kMountedGunRounds, 1);
    if (m_arms)
      gun->Attach(*m_arms, InheritFromParent::POSITION_AND_ORIENTATION, Qel::CRC32::CalcString(kRightHandJoint));
    gun->SetIronSights(true);
  }

  // Saved before the angles are zeroed and the limits set, as those lines overwrite what the
  // player gets back on leaving.
  SaveViewForMMG();
  m_pitch = m_yaw = 0.0f;
  SetTurnLimitX(kMountedPitchMin, kMountedPitchMax);
  // The limits are in degrees to either side of the gun's rest direction: 45 left and 30 right
  // become a heading range of about -0.785 to 0.524. Without a gun point both are 0 and the
  // heading is held at 0.
  const float left = m_pMachineGun ? m_pMachineGun->GetLeftLimit() : 0.0f;
  const float right = m_pMachineGun ? m_pMachineGun->GetRightLimit() : 0.0f;
  SetTurnLimitZ(-left * kDegreesToRadians, right * kDegreesToRadians);
  m_mountedGunX = m_mountedGunZ = 0.0f;
  if (gun) TriggerScriptEvent(kEventSwitchWeapon, gun);
}

void Player::DetachFromMMG(bool forced) {
  // A forced dismount skips the readiness test.
  if (!forced && !CanDetachFromMMG()) return;
  // Without the gun's point the player stays where he is.
  CMatrix placement = GetTMLocalToWorld();
  if (m_pMachineGun) {
    const float z = WorldPosition(*this).z;
    // Direction and ground position come from the gun, the height from the player.
    placement = m_pMachineGun->GetGunMatrix();
    SetTranslation(placement, CVector3(placement.m[3][0], placement.m[3][1], z));
    MoveBack(placement, kDismountBehind);
    const CVector3 at(placement.m[3][0], placement.m[3][1], placement.m[3][2]);
    float fraction = 1.0f;
    if (Physics::CastRay(at, CVector3(at.x, at.y, at.z + kHeadroom), fraction, kHeadroomFilter))
      SetTranslation(placement, CVector3(at.x, at.y, at.z + kHeadroom * fraction));
  }
  PlaceForMMG(placement);
  RestoreViewAfterMMG();
  m_mountedGunX = m_mountedGunZ = 0.0f;
  Disable(AVATAR_ON_MMG);
  PlayerWeaponObject* before = m_pWeaponBeforeMMG;
  // An ordinary dismount leaves the change of weapon to the switch event. A forced one cannot wait
  // for that, so the branch below puts the gun away and equips the earlier weapon by hand.
  if (!forced) {
    TriggerScriptEvent(kEventSwitchWeapon, before);
  } else {
    if (PlayerWeaponObject* gun = m_pMMGWeapon) {
      gun->SetEquipped(false);
      gun->m_switchReady = 0;
      if (CWeapon* w = gun->GetWeapon()) w->StopFiring();
      gun->m_hidden = true;
    }
    if (m_pMachineGun) {
      SimpleEvent dismount(kEventForcedDismount);
      m_pMachineGun->HandleEventOrMessage(dismount);
    }
    SetCurrentPlayerWeapon(before);
    if (before) {
      before->SetEquipped(true);
      if (m_arms) m_arms->SetScript(before->GetScriptObject());
    }
  }
  // Cleared last, because the landing place and the forced dismount event both need the point.
  m_pMachineGun = nullptr;
}

void Player::ManMountedGunOf(const CSAEntry& entry) {
  BSObject* object = entry.m_pNotify ? entry.m_pNotify : entry.m_pOwner;
  IEventReceiver* machine = object && object->m_pStateMachines ? object->m_pStateMachines->GetStateMachine(0) : nullptr;
  AI::RuntimeRig::MMGPoint* point = AI::RuntimeRig::PointAnswering<AI::RuntimeRig::QueryMMGEvent>(machine);
  if (!point) return;
  // The point is stored before the mount event is sent, so whatever handles the event finds it in
  // m_pMachineGun, where AttachToMMG reads the turn limits.
  SetMachineGun(point->GetMountedGun());
  SimpleEvent mount(AI::RuntimeRig::MMGEvent::kMount);
  point->GetMountedGun()->HandleEventOrMessage(mount);
}
