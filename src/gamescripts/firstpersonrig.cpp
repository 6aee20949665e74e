#include "gamescripts/firstpersonrig.h"

#include "anim/taskfactory.h"
#include "input/controllerdef.h"
#include "input/inputmanager.h"
#include "player/playerarms.h"
#include "player/playerweaponobject.h"

FirstPersonRig& FirstPersonRig::Real() {
  static FirstPersonRig s_rig;
  return s_rig;
}

void FirstPersonRig::PlayWeaponAnimation(PlayerWeaponObject& weapon, const char* name, int eventId, float blend) {
  weapon.PlayAnimation(name, eventId, blend);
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
void FirstPersonRig::Throw(CWeapon& gun, float strength, float fuse) { gun.Shoot(WEAPON_SHOOT_SINGLE, strength, fuse); }
void FirstPersonRig::EndFiringLoop(CWeapon& gun) { gun.EndFiringLoop(); }
void FirstPersonRig::PlayDryFireSound(CWeapon& gun) { gun.PlayPCDryFireSound(); }

bool FirstPersonRig::IsAimToggle(int pad) {
  const CGameControllerDef* definition = g_inputMgr.GetCurrentControllerDefinition(pad);
  return definition && definition->m_digitalAim != 0;
}

void FirstPersonRig::MeleeRumble(int pad) { g_inputMgr.SetFeedback(pad, 6, 1, 5.0f, 0.2f); }

Player* FirstPersonPlayer(const PlayerWeaponObject* weapon) {
  SceneNode* owner = weapon ? weapon->GetOwner() : nullptr;
  return owner ? owner->AsPlayer() : nullptr;
}

CWeapon* FirstPersonGun(const PlayerWeaponObject* weapon) { return weapon ? weapon->GetWeapon() : nullptr; }

bool FirstPersonHasAnim(FirstPersonRig& rig, const PlayerWeaponObject* weapon, bool hands, uint32_t nameCrc) {
  if (!weapon) return false;
  return rig.ControlExists(hands ? weapon->GetHandsAnimStateId() : weapon->GetWeaponAnimStateId(), nameCrc);
}
