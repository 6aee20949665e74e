#pragma once
// The player's script-side state machine: the behaviour of the "PlayerState" level object made at
// the player's spawn point. It hears the events the avatar, the damage system, the context actions
// and the weapon scripts raise on the player's script object, and moves the player between idle,
// switching weapon, planting a demolition charge, dead and being revived. While idle it forwards
// the player's weapon intents to the current weapon's script.

#include <cstdint>

#include "ai_script/bsobject.h"
#include "ai_script/flexpropertystate.h"
#include "statemachine/esmtimer.h"

class Player;
class PlayerWeaponObject;

// The five sub-states' base: the move state lives in the root.
class PlayerStateBase : public FlexPropertyState {
 public:
  virtual int GetMoveState() const;
  virtual void SetMoveState(int state);

 protected:
  class PlayerState* Root() const;
  Player* GetPlayer() const;
  // The arms' idle spine animation of the player's stance, and weapon script event 15 with the
  // move state.
  void OnMovementChange(IEvent* event, float blend);
  // Aiming down the sights ends: the field of view goes back, the sights are switched off.
  void LeaveIronSights();
};

class PlayerState : public FlexPropertyStateRoot {
 public:
  // Script events of the player's script object.
  enum : uint32_t {
    kEventInitialize = 1,
    kEventFire = 4,
    kEventReload = 5,
    kEventSwitchWeapon = 6,
    kEventMelee = 7,
    kEventAim = 8,
    kEventStopAim = 9,
    kEventContextAction = 11,
    kEventLowerAnimationEnd = 13,
    kEventRaiseAnimationEnd = 14,
    kEventMovementChange = 15,
    kEventAnimationDone = 24,
    kEventForcedDeath = 33,
    kEventTimerDone = 40,
    kEventMeleeOpcode = 57,
    kEventStopFire = 65,
    kEventContextActionUsed = 75,
    kEventDemoCharge = 0x0b961928,
    kEventLostFocus = 0x428603f5,
  };
  // The move state after initialisation.
  static constexpr int kInitialMoveState = 0x20000;
  // The dead state's wait before the revive, respawn or mission end (5.005 s).
  static constexpr float kDeadFrames = 300.0f;
  // Fields of view move at this many degrees a second.
  static constexpr float kFovSpeed = 45.0f;

  class IdleState : public PlayerStateBase {
   public:
    ESM_STATE_CRC(IdleState)
    void RegisterEventHandlers() override;
    void OnFire(IEvent* event);
    void OnReload(IEvent* event);
    void OnMovementChange(IEvent* event);
    void OnStopFire(IEvent* event);
    void OnAim(IEvent* event);
    void OnStopAim(IEvent* event);
    void OnMelee(IEvent* event);
  };

  class SwitchWeaponState : public PlayerStateBase {
   public:
    ESM_STATE_CRC(SwitchWeaponState)
    void RegisterEventHandlers() override;
    void OnEnter() override;
    void OnExit() override;
    void OnLowerAnimationEnd(IEvent* event);
    void OnRaiseAnimationEnd(IEvent* event);
    void OnMovementChange(IEvent* event);

    PlayerWeaponObject* m_weaponFrom = nullptr;
    PlayerWeaponObject* m_weaponTo = nullptr;
  };

  class DemoChargeState : public PlayerStateBase {
   public:
    ESM_STATE_CRC(DemoChargeState)
    void RegisterEventHandlers() override;
    void OnEnter() override;
    void OnLowerAnimationEnd(IEvent* event);
    void OnLostFocus(IEvent* event);
  };

  class DeadState : public PlayerStateBase {
   public:
    ESM_STATE_CRC(DeadState)
    void RegisterEventHandlers() override;
    // Runs once per death: a second entry before the timer ends changes nothing.
    void OnEnter() override;
    void OnTimerDone(IEvent* event);

    bool m_entered = false;
    ESM::Timer m_timer;
  };

  class ReviveState : public PlayerStateBase {
   public:
    ESM_STATE_CRC(ReviveState)
    void RegisterEventHandlers() override;
    void OnEnter() override;
    void OnAnimationDone(IEvent* event);
  };

  PlayerState(const FlexProp& prop, BSObject* object);
  ~PlayerState() override;

  ESM_STATE_CRC(PlayerState)
  BSObject* GetBSObject() const override { return m_pBSObject; }
  void OnInit() override;
  void OnEnter() override;
  void RegisterEventHandlers() override;
  virtual int GetMoveState() const { return m_moveState; }
  virtual void SetMoveState(int state) { m_moveState = state; }

  void OnInitialize(IEvent* event);
  void OnDamage(IEvent* event);
  void OnHeal(IEvent* event);
  void OnSwitchWeapon(IEvent* event);
  void OnDemoCharge(IEvent* event);
  void OnForcedDeath(IEvent* event);
  void OnPlayerCSA(IEvent* event);
  void OnMeleeOpcode(IEvent* event);

  static uint32_t IdleStateCRC();
  static uint32_t SwitchWeaponStateCRC();
  static uint32_t DemoChargeStateCRC();
  static uint32_t DeadStateCRC();
  static uint32_t ReviveStateCRC();

  Player* GetPlayer() const { return m_player; }
  // Weapon script event n: to the current weapon object's script; nothing without a weapon.
  void SendWeaponEvent(int event, void* data = nullptr) const;

  IdleState m_idle;
  SwitchWeaponState m_switchWeapon;
  DemoChargeState m_demoCharge;
  DeadState m_dead;
  ReviveState m_revive;

 private:
  void HandleCSA(class CSAEntry& entry);
  void ApplyDamage(class DamageEvent& damage);
  bool ApplyFriendlyFire(class DamageEvent& damage);

  BSObject* m_pBSObject;
  int m_moveState = 0;
  Player* m_player = nullptr;
};

// The creation callback of the script class "PlayerState": message 0 makes the machine for the
// object's level object and files it as the object's state machine, message 1 destroys it.
// Returns 1.
bool CreatePlayerState(BSObject* object, uint32_t classCrc, BSObjectCallbackMsg msg, void* data);
// Start-up names this so that the class's record stays in the program.
int PlayerState_ReferenceClass();
