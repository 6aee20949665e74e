#pragma once
// A first-person weapon for the script tests: a gun on a weapon object held by a player, with
// arms, whose script is made by its class's create callback and reached through the weapon
// object like in the game. The script plays its animations and makes its weapon calls through a
// recording rig, and the player notes what the script tells it.

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ai_script/bsobject.h"
#include "corelib/crc32.h"
#include "game_logic/game.h"
#include "gamerecords/gamesettings.h"
#include "gamescripts/firstpersonrig_local.h"
#include "platform/os/persistent.h"
#include "player/player.h"
#include "player/playerarms.h"
#include "player/playerweaponobject.h"
#include "statemachine/esmtimer.h"
#include "testing/testplayer.h"
#include "weapons/weapon.h"

namespace gamescripts_test::firstperson {

struct Played {
  char on;  // 'w' the weapon model (partition 5 or 6: the mounted gun's own parts), 'a' the arms, 's' the spine
  std::string name;
  int partition;
  int eventId;
  float blend;
  bool operator==(const Played& o) const {
    return on == o.on && name == o.name && partition == o.partition && eventId == o.eventId;
  }
};

inline std::ostream& operator<<(std::ostream& out, const Played& p) {
  return out << p.on << ':' << p.name << " part " << p.partition << " event " << p.eventId;
}

class RecordingRig : public FirstPersonRig {
 public:
  void PlayWeaponAnimation(PlayerWeaponObject&, const char* name, int eventId, float blend) override {
    played.push_back({'w', name, 0, eventId, blend});
  }
  void PlayWeaponAnimationOnPartition(PlayerWeaponObject&, const char* name, int eventId, int partition,
                                      float blend) override {
    played.push_back({'w', name, partition, eventId, blend});
  }
  void PlayArmsAnimation(PlayerArms&, PlayerWeaponObject&, const char* name, int partition, int eventId,
                         float blend) override {
    played.push_back({'a', name, partition, eventId, blend});
  }
  void PlaySpineAnimation(PlayerArms&, const char* name, int partition, int eventId, float blend) override {
    played.push_back({'s', name, partition, eventId, blend});
  }
  bool ControlExists(uint32_t animationSet, uint32_t nameCrc) override {
    return controls.count({animationSet, nameCrc}) != 0;
  }
  void Shoot(PlayerWeaponObject&, EWeaponShootType type, int count) override {
    ++shots;
    lastShot = {int(type), count};
  }
  // The clip really moves: the scripts read it back.
  void StartReloading(PlayerWeaponObject& weapon) override {
    ++reloadsStarted;
    weapon.StartReloading();
  }
  void DoneReloading(PlayerWeaponObject& weapon) override {
    ++reloadsDone;
    weapon.DoneReloading();
  }
  void Throw(CWeapon&, float strength, float fuse) override { throws.push_back({strength, fuse}); }
  void EndFiringLoop(CWeapon&) override { ++loopsEnded; }
  void StopFiring(CWeapon&) override { ++firingStopped; }
  void PlayDryFireSound(CWeapon&) override { ++dryFires; }
  bool IsAimToggle(int) override { return aimToggle; }
  void MeleeRumble(int pad) override { rumbles.push_back(pad); }

  // The last animation played on that target, or null.
  const Played* Last(char on) const {
    for (auto it = played.rbegin(); it != played.rend(); ++it)
      if (it->on == on) return &*it;
    return nullptr;
  }
  std::string LastName(char on) const {
    const Played* p = Last(on);
    return p ? p->name : std::string();
  }
  bool Has(char on, const char* name) const {
    for (const Played& p : played)
      if (p.on == on && p.name == name) return true;
    return false;
  }

  std::vector<Played> played;
  std::set<std::pair<uint32_t, uint32_t>> controls;
  int shots = 0;
  std::pair<int, int> lastShot{0, 0};
  int reloadsStarted = 0;
  int reloadsDone = 0;
  std::vector<std::pair<float, float>> throws;
  int loopsEnded = 0;
  int firingStopped = 0;
  int dryFires = 0;
  bool aimToggle = false;
  std::vector<int> rumbles;
};

class RecordingPlayer : public tools::TestPlayer {
 public:
  void TriggerScriptEvent(int event, void*) override { toPlayer.push_back(event); }
  void SendAvatarEvent(int event) override { avatarEvents.push_back(event); }
  void AimWeapon(int value) override { aims.push_back(value); }
  void SwitchWeapon() override { ++switches; }
  void OnWeaponStartFiring() override { notes.push_back("fire"); }
  void OnWeaponStopFiring() override { notes.push_back("stop fire"); }
  void OnWeaponStartReloading() override { notes.push_back("reload"); }
  void OnWeaponStopReloading() override { notes.push_back("stop reload"); }
  void OnWeaponStartAiming() override { notes.push_back("aim"); }
  void OnWeaponStopAiming() override { notes.push_back("stop aim"); }
  void OnThrowGrenade() override { notes.push_back("throw"); }

  std::vector<int> toPlayer;
  std::vector<int> avatarEvents;
  std::vector<int> aims;
  int switches = 0;
  std::vector<std::string> notes;
};

// The settings live in the persistent block; the scripts' timers in the global list.
class FirstPersonFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    g_GameSettings.Core()->m_gameFlags = 0;
    Game::s_Game.GetGameFlow().m_endTimer = 0.0f;
    ESM::Timer::Init();
  }
  void TearDown() override {
    ESM::Timer::Shutdown();
    Game::s_Game.GetGameFlow().m_endTimer = 0.0f;
    g_GameSettings.Core()->m_gameFlags = 0;
    OSHostUnmapPersistent();
  }
  static void Frames(float frames) { ESM::Timer::UpdateTimers(frames); }
};

// The gun, its weapon object in the folder "Gun", the arms and the player, with a script of
// class Script bound to them.
template <class Script, bool (*Manager)(BSObject*, uint32_t, BSObjectCallbackMsg, void*), uint32_t kKey>
class Rig {
 public:
  Rig() {
    props.m_clipSize = 5;
    gun.m_roundsInClip = 5;
    gun.m_reserveAmmo = 20;
    weapon.SetAnimFolder("Gun");
    weapon.SetWeapon(&gun);
    weapon.SetPlayer(&player);
    object.m_pStateMachines = &machines;
    object.m_type = BSObject::TYPE_STATE_MACHINES;
    Manager(&object, kKey, BSOBJECT_CREATE, nullptr);
    weapon.SetScript(&object);
  }
  ~Rig() {
    weapon.SetScript(nullptr);
    Manager(&object, kKey, BSOBJECT_DESTROY, nullptr);
    weapon.SetWeapon(nullptr);
  }
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  // Binds as the weapon object's binding does, with the recording rig.
  Script& Bind() {
    Script& s = script();
    s.SetRig(rec);
    s.SetOwners(&weapon, &arms);
    return s;
  }
  Script& script() { return *static_cast<Script*>(machines.GetStateMachine(0)); }
  std::string State() { return script().GetStateName(); }
  // Through the weapon object, the one door to the script.
  void Send(uint32_t id, void* data = nullptr) { weapon.TriggerScriptEvent(int(id), data); }
  void AddWeaponControl(const char* name) {
    rec.controls.insert({weapon.GetWeaponAnimStateId(), Qel::CRC32::CalcString(name)});
  }
  void AddArmsControl(const char* name) {
    rec.controls.insert({weapon.GetHandsAnimStateId(), Qel::CRC32::CalcString(name)});
  }

  WeaponProperties props;
  CWeapon::InitStruct init{0, &props, nullptr, 0};
  CWeapon gun{init};
  RecordingPlayer player;
  PlayerArms arms;
  PlayerWeaponObject weapon;
  RecordingRig rec;
  StateMachines machines{"FirstPerson"};
  BSObject object;
};

}  // namespace gamescripts_test::firstperson
