/*
 * Carries the calls of the first-person scripts to the weapon model, the arms, the gun and the
 * input manager. The rig's methods are thin virtual forwards that take references, so whoever
 * calls them must already hold the objects. FirstPersonHands stands in front of the rig: it stores
 * the weapon object and the arms, looks up the player and the gun through the weapon object at
 * each call, and skips what lacks an owner. Its animations and its stop-firing call go through the
 * rig, while flags, kick and player events are applied directly.
 */
#include "gamescripts/firstpersonrig_local.h"

#include "anim/taskfactory.h"
#include "gamescripts/weaponscript.h"
#include "input/controllerdef.h"
#include "input/inputmanager.h"
#include "player/player.h"
#include "player/playerarms.h"
#include "player/playerweaponobject.h"

FirstPersonRig& FirstPersonRig::Real() {
  // Built on the first call, so it is ready even for a FirstPersonHands made during static
  // initialisation. The rig has no data members, so one instance can serve all scripts.
  static FirstPersonRig s_rig;
  return s_rig;
}

void FirstPersonRig::PlayWeaponAnimation(PlayerWeaponObject& weapon, const char* name, int eventId, float blend) {
  weapon.PlayAnimation(name, eventId, blend);
}

void FirstPersonRig::PlayWeaponAnimationOnPartition(PlayerWeaponObject& weapon, const char* name, int eventId,
                                                    int partition, float blend) {
  // The cast checks nothing: the caller must pass a number that PlayerWeaponObject::Partition
  // defines.
  weapon.PlayAnimationOnPartition(name, eventId, PlayerWeaponObject::Partition(partition), blend);
}

void FirstPersonRig::PlayArmsAnimation(PlayerArms& arms, PlayerWeaponObject& weapon, const char* name, int partition,
                                       int eventId, float blend) {
  arms.PlayAnimation(&weapon, name, partition, eventId, blend);
}

void FirstPersonRig::PlaySpineAnimation(PlayerArms& arms, const char* name, int partition, int eventId, float blend) {
  arms.PlaySpineAnimation(name, partition, eventId, blend);
}

bool FirstPersonRig::ControlExists(uint32_t animationSet, uint32_t nameCrc) {
  return Dornal::Anim::Pose::TaskFactory::Instance()->ControlExists(animationSet, nameCrc);
}

void FirstPersonRig::Shoot(PlayerWeaponObject& weapon, EWeaponShootType type, int count) { weapon.Shoot(type, count); }
void FirstPersonRig::StartReloading(PlayerWeaponObject& weapon) { weapon.StartReloading(); }
void FirstPersonRig::DoneReloading(PlayerWeaponObject& weapon) { weapon.DoneReloading(); }
// A throw is a single shot that also carries the strength and the fuse.
void FirstPersonRig::Throw(CWeapon& gun, float strength, float fuse) { gun.Shoot(WEAPON_SHOOT_SINGLE, strength, fuse); }
void FirstPersonRig::EndFiringLoop(CWeapon& gun) { gun.EndFiringLoop(); }
void FirstPersonRig::StopFiring(CWeapon& gun) { gun.StopFiring(); }
void FirstPersonRig::PlayDryFireSound(CWeapon& gun) { gun.PlayPCDryFireSound(); }

// A pad without a controller definition counts as not toggling.
bool FirstPersonRig::IsAimToggle(int pad) {
  const CGameControllerDef* definition = g_inputMgr.GetCurrentControllerDefinition(pad);
  return definition && definition->m_digitalAim != 0;
}

void FirstPersonRig::MeleeRumble(int pad) { g_inputMgr.SetFeedback(pad, 6, 1, 5.0f, 0.2f); }

// A null weapon object, one without an owner and an owner that is not a player all give null.
Player* FirstPersonPlayer(const PlayerWeaponObject* weapon) {
  SceneNode* owner = weapon ? weapon->GetOwner() : nullptr;
  return owner ? owner->AsPlayer() : nullptr;
}

CWeapon* FirstPersonGun(const PlayerWeaponObject* weapon) { return weapon ? weapon->GetWeapon() : nullptr; }

bool FirstPersonHasAnim(FirstPersonRig& rig, const PlayerWeaponObject* weapon, bool hands, uint32_t nameCrc) {
  if (!weapon) return false;
  return rig.ControlExists(hands ? weapon->GetHandsAnimStateId() : weapon->GetWeaponAnimStateId(), nameCrc);
}

// ---- FirstPersonHands ----

namespace {
constexpr int kRevivePartition = 2;
constexpr float kRevivePoseBlend = 0.15f;
}  // namespace

// Without a gun this reads 0, the same as an empty clip; a caller that must tell them apart has to
// ask Gun().
int16_t FirstPersonHands::Clip() const { return Gun() ? Gun()->m_roundsInClip : 0; }
int16_t FirstPersonHands::Reserve() const { return Gun() ? Gun()->m_reserveAmmo : 0; }

void FirstPersonHands::Kick() const {
  Player* player = GetPlayerOwner();
  const CWeapon* gun = Gun();
  const WeaponProperties* props = gun ? gun->GetProperties() : nullptr;
  if (player && props) player->KickWeapon(props->m_kick, 0.0f, props->m_kickReturnRate, 0.0f);
}

void FirstPersonHands::SetReady(int ready) const {
  if (m_pWeaponObject) m_pWeaponObject->m_ready = ready;
}

void FirstPersonHands::SetSwitchable(int switchable) const {
  if (m_pWeaponObject) m_pWeaponObject->m_switchReady = switchable;
}

void FirstPersonHands::SendSwapEvent(uint32_t id) const {
  if (Player* player = GetPlayerOwner()) player->TriggerScriptEvent(int(id), nullptr);
}

void FirstPersonHands::PlayWeapon(const char* name, int eventId, float blend) const {
  if (m_pWeaponObject) m_pRig->PlayWeaponAnimation(*m_pWeaponObject, name, eventId, blend);
}

// The partition and the event id change places on the way to the rig. Both are ints, so the
// compiler would not catch a mix-up.
void FirstPersonHands::PlayWeaponOnPartition(const char* name, int partition, int eventId, float blend) const {
  if (m_pWeaponObject) m_pRig->PlayWeaponAnimationOnPartition(*m_pWeaponObject, name, eventId, partition, blend);
}

// Here the event id comes first and the rig wants the partition first, the reverse of
// PlayWeaponOnPartition.
void FirstPersonHands::PlayArms(const char* name, int eventId, int partition, float blend) const {
  if (m_pArms && m_pWeaponObject)
    m_pRig->PlayArmsAnimation(*m_pArms, *m_pWeaponObject, name, partition, eventId, blend);
}

void FirstPersonHands::PlaySpine(const char* name, int partition, int eventId, float blend) const {
  if (m_pArms) m_pRig->PlaySpineAnimation(*m_pArms, name, partition, eventId, blend);
}

void FirstPersonHands::StopFiring() const {
  if (CWeapon* gun = Gun()) m_pRig->StopFiring(*gun);
}

// Hiding does not depend on the pose: without a player, or with a stance that has no pose, nothing
// is played and doneEvent is not requested. EndRevivePose undoes the hiding.
void FirstPersonHands::StartRevivePose(uint32_t doneEvent) const {
  if (m_pArms) m_pArms->m_hidden = 1;
  if (m_pWeaponObject) m_pWeaponObject->m_hidden = true;
  const Player* player = GetPlayerOwner();
  const char* pose = player ? FirstPersonShared::RevivePoseFor(player->GetStance()) : nullptr;
  if (pose) PlaySpine(pose, kRevivePartition, int(doneEvent), kRevivePoseBlend);
}

// Arms and weapon are shown before the event goes out, so the player's handler finds them visible.
void FirstPersonHands::EndRevivePose() const {
  if (m_pArms) m_pArms->m_hidden = 0;
  if (m_pWeaponObject) m_pWeaponObject->m_hidden = false;
  if (Player* player = GetPlayerOwner()) player->TriggerScriptEvent(int(WeaponScriptEvent::kAnimationDone), nullptr);
}
