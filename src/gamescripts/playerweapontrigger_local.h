#pragma once
// A weapon laid in the level that the player may swap his current weapon for: a pick-up of it
// lies at the trigger; while the player stands inside without it in hand he is offered the swap;
// swapping gives him the weapon, and the trigger then stands for the one he gave up, laid as a
// pick-up once the other is taken. It also sends its message lists on enter, leave and
// activation and can be switched on and off.

#include <cstdint>

#include "ai_script/bsobject.h"
#include "gamescripts/scriptclass.h"
#include "statemachine/esmstate.h"

class CSAEntry;
class Player;

class PlayerWeaponTrigger : public EventStateScript {
 public:
  static constexpr uint32_t kClassKey = 0x5e8cf10f;  // "PlayerWeaponTrigger"
  static constexpr uint32_t kWeaponKey = 0x6e9fa2d0;
  static constexpr uint32_t kOnActivateKey = 0x32a8d7ff;
  static constexpr uint32_t kEnterOnActivateKey = 0xc6bc1e65;
  static constexpr uint32_t kExitOnDeactivateKey = 0x007707b5;
  static constexpr uint32_t kSwapPrompt = 0x9d6a46c2;
  static constexpr uint32_t kEntryKey = 0x16654d3a;
  static constexpr int32_t kEntryType = 8;
  // Rounds a weapon comes with, new to the player or laid as a pick-up.
  static constexpr int kWeaponAmount = 50;

  class ActiveState : public FlexPropertyState {
   public:
    ESM_STATE_CRC(ActiveState)
    void RegisterEventHandlers() override;
    void OnSerialize(IEvent* event);
    void OnPlayerEnter(IEvent* event);
    void OnPlayerExit(IEvent* event);
    void OnChildDestroy(IEvent* event);
    void OnActivate(IEvent* event);
    void OnCSAActivate(IEvent* event);
    void OnDeactivateMessage(IEvent* event);
    static const ESM::EventHandlerTemplate<ActiveState> s_event_handlers[];

   private:
    PlayerWeaponTrigger& Root() const { return *static_cast<PlayerWeaponTrigger*>(GetRootState()); }
  };

  class InactiveState : public FlexPropertyState {
   public:
    ESM_STATE_CRC(InactiveState)
    void RegisterEventHandlers() override;
    // The swap is withdrawn: an entry left on screen here would do nothing.
    void OnEnter() override;
    void OnSerialize(IEvent* event);
    void OnPlayerEnter(IEvent* event);
    void OnPlayerExit(IEvent* event);
    void OnChildDestroy(IEvent* event);
    void OnActivateMessage(IEvent* event);
    static const ESM::EventHandlerTemplate<InactiveState> s_event_handlers[];

   private:
    PlayerWeaponTrigger& Root() const { return *static_cast<PlayerWeaponTrigger*>(GetRootState()); }
  };

  explicit PlayerWeaponTrigger(BSObject* object);
  ESM_STATE_CRC(PlayerWeaponTrigger)
  void RegisterEventHandlers() override;
  void OnInit() override;
  // Inactive when Activatable and not StartActive, else Active.
  void InitialStateTransition();
  void OnDisablePermanently(IEvent* event);

  // A pick-up of the current weapon at the trigger's placement; false when none could be laid.
  bool PlacePickup();
  uint32_t GetWeaponId() const { return m_weaponId; }
  void SetWeaponId(uint32_t id) { m_weaponId = id; }
  bool IsEnabled() const { return m_enabled != 0; }
  bool IsPlayerInside() const { return m_playerInside != 0; }
  bool IsActive() const;
  // The entry's id: the level object's address in 32 bits.
  int32_t GetEntryId() const;

  static const ESM::EventHandlerTemplate<PlayerWeaponTrigger> s_event_handlers[];

 private:
  // The scene's first avatar as a player; null without one.
  static Player* ScenePlayer();
  // Whether the player has the trigger's weapon equipped.
  bool PlayerCarriesWeapon(const Player& player) const;
  void FillEntry(CSAEntry& entry) const;
  void WithdrawEntry() const;
  bool Flag(uint32_t key) const { return GetFlexProp().GetBool(int(key)); }
  // The list's messages with the sender and data; true when one was sent at least.
  bool Send(uint32_t listKey, BSObject* sender, void* data);
  // The 2-bit state value of a save, read back on restore.
  void SerializeState();
  void GoInactive();
  void GoActive();

  int32_t m_enabled = 1;
  ActiveState m_active;
  InactiveState m_inactive;
  uint32_t m_weaponId = 0;
  int32_t m_playerInside = 0;
};

// Create callback of "PlayerWeaponTrigger": message 0 makes the trigger, files it and lays the
// first pick-up; 1 deletes it. Always true.
bool CreatePlayerWeaponTrigger(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data);

// Keeps this file's class record in the program. Returns 1.
int PlayerWeaponTrigger_ReferenceClass();
