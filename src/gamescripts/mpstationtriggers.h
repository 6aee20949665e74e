#pragma once
// Three multiplayer volume triggers, each made only in the map variations that list it: a class
// upgrade station that serves one player per reactivation delay and queues the others, a bazooka
// rack that offers its bazooka to the players standing at it, and a territory that tells the
// players inside it its side. The player of an event is the multiplayer player whose level
// object sent it.

#include <cstdint>

#include "ai_script/bsobject.h"
#include "ai_script/lsmcontextbase.h"
#include "scene/scenenode.h"
#include "statemachine/esmtimer.h"
#include "statemachine/leanstatemachine.h"

class PlayerMP;

namespace MPStation {

inline constexpr uint32_t kTimerKey = 0xab11f11e;  // reactivation delay, seconds
// The players one station or rack keeps: one per local player.
inline constexpr int kMaxPlayers = 4;

// The multiplayer player whose level object sent the event; null when there is none.
PlayerMP* GetSendingPlayer(const IEvent& event);

// The arrival-order list of a station or rack. Add appends even a player listed already, but
// never beyond the room (debug print); Remove drops the first occurrence and closes the gap.
struct PlayerList {
  bool Add(PlayerMP* player, const char* owner);
  void Remove(PlayerMP* player);

  int32_t count = 0;
  PlayerMP* players[kMaxPlayers] = {};
};

}  // namespace MPStation

class ClassPowerUpTrigger : public LSMContextBase<LeanStateMachine> {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;

  static constexpr uint32_t kClassKey = 0x8be28683;
  // Events the station sends itself or hears from its timer.
  static constexpr uint32_t kEventGrant = 0x28;
  static constexpr uint32_t kEventDelayOver = 0x2a;
  static constexpr uint32_t kEventStartDelay = 0x2c;
  static constexpr uint32_t kEventRefused = 0x2e;

  explicit ClassPowerUpTrigger(BSObject* object);

  virtual void DoRequestPermission();
  virtual void AddPlayerInTrigger(PlayerMP* player);
  virtual void RemovePlayerFromTrigger(PlayerMP* player);
  virtual void GrantToTopOfList();
  void SendToMyself(unsigned id);

  bool IsAvailable() const { return m_available; }
  PlayerMP* GetCurrentPlayer() const { return m_current; }
  int GetQueueCount() const { return m_queue.count; }
  PlayerMP* GetQueued(int i) const { return i >= 0 && i < m_queue.count ? m_queue.players[i] : nullptr; }

  static const State s_state_Active, s_state_WaitingForPermission, s_state_WaitingBeforeReactivate;
  static const Transition s_transitions_Active[], s_transitions_WaitingForPermission[],
      s_transitions_WaitingBeforeReactivate[];

 private:
  using Context = LeanStateMachine::IContext;
  static ClassPowerUpTrigger& Self(Context& c) { return static_cast<ClassPowerUpTrigger&>(c); }
  void StartDelay();

  static void Action_ResetPlayer(Context& c, const IEvent& e, const Transition& t);
  static void Action_RequestPermission(Context& c, const IEvent& e, const Transition& t);
  static void Action_UpgradeClass(Context& c, const IEvent& e, const Transition& t);
  static void Action_StartDelay(Context& c, const IEvent& e, const Transition& t);
  static void Action_AddPlayer(Context& c, const IEvent& e, const Transition& t);
  static void Action_RemovePlayer(Context& c, const IEvent& e, const Transition& t);
  static void Action_DoNothing(Context& c, const IEvent& e, const Transition& t);
  // A multiplayer player who has not had the upgrade since his respawn.
  static bool Guard_Guard(Context& c, const IEvent& e, const Transition& t);

  PlayerMP* m_current = nullptr;
  bool m_available = true;
  ESM::Timer m_delayTimer;
  float m_delay = 0.0f;  // frames
  MPStation::PlayerList m_queue;
};

class BazookaTrigger : public LSMContextBase<LeanStateMachine>, public SceneNode {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;

  static constexpr uint32_t kClassKey = 0x05794b35;
  static constexpr uint32_t kWeaponKey = 0xeb7ea942;  // the bazooka's weapon name
  static constexpr uint32_t kPromptId = 0x0ccdcd4c;
  static constexpr uint32_t kPromptIcon = 0x3e4467b9;
  static constexpr uint32_t kActionPriority = 8;
  static constexpr int32_t kActionType = 2;
  static constexpr uint32_t kEliminationObjective = 11;

  // The base-name CRC of the bazooka weapon; all racks share it, the last one made sets it.
  static uint32_t m_playerWeaponCrc;

  // Joins the scene under its root; leaves it when destroyed.
  explicit BazookaTrigger(BSObject* object);
  ~BazookaTrigger() override;

  const char* GetName() const override { return LSMContextBase::GetName(); }
  void BeginUpdate(float dt) override;
  // Nothing for a prone player; otherwise the rack hides and the player takes up its bazooka.
  // Takes the avatar interface the objectives hold their players by (the elimination general).
  virtual void RequestBazooka(IAvatarContext* player);
  virtual void ShowBazookaTriggerIcon(bool show);
  void AddAllCsa();
  void RemoveAllCsa();
  void AddPlayerCsa(PlayerMP* player);

  bool IsShown() const { return m_shown; }
  int GetNumPlayers() const { return m_players.count; }
  // The id of the rack's action entries: its level object's address in 32 bits.
  int32_t GetEntryId() const;

  static const State s_state_Inactive, s_state_Active;
  static const Transition s_transitions_Inactive[], s_transitions_Active[];

 private:
  using Context = LeanStateMachine::IContext;
  static BazookaTrigger& Self(Context& c) { return static_cast<BazookaTrigger&>(c); }
  void WithdrawCsa(PlayerMP* player);

  static void Action_Init(Context& c, const IEvent& e, const Transition& t);
  static void Action_LevelStart(Context& c, const IEvent& e, const Transition& t);
  static void Action_PlayerEnter(Context& c, const IEvent& e, const Transition& t);
  static void Action_PlayerExit(Context& c, const IEvent& e, const Transition& t);
  static void Action_TimeOut(Context& c, const IEvent& e, const Transition& t);
  static void Action_ActivateCsa(Context& c, const IEvent& e, const Transition& t);
  static void Action_StartTimer(Context& c, const IEvent& e, const Transition& t);
  static void Action_DoNothing(Context& c, const IEvent& e, const Transition& t);
  static bool Guard_Guard(Context& c, const IEvent& e, const Transition& t);

  bool m_shown = true;
  ESM::Timer m_respawnTimer;
  float m_delay = 0.0f;  // frames
  MPStation::PlayerList m_players;
  BSObject* m_pRackObject;
};

class TerritoryTrigger : public LSMContextBase<LeanStateMachine> {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;

  static constexpr uint32_t kClassKey = 0xaedf2abb;
  static constexpr uint32_t kTerritoryKey = 0x6b85bbc5;
  static constexpr int kNoTerritory = 2;

  // A side other than 0 or 1 reads as 0.
  explicit TerritoryTrigger(BSObject* object);

  int GetSide() const { return m_side; }

  static const State s_state_Active;
  static const Transition s_transitions_Active[];

 private:
  using Context = LeanStateMachine::IContext;
  static void Action_PlayerEnter(Context& c, const IEvent& e, const Transition& t);
  static void Action_PlayerExit(Context& c, const IEvent& e, const Transition& t);
  static void Action_DoNothing(Context& c, const IEvent& e, const Transition& t);

  int32_t m_side = 0;
};

// Create callbacks: message 0 makes the object when its trigger is in the current map variation,
// 1 deletes it. Always true.
bool CreateClassPowerUpTrigger(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data);
bool CreateBazookaTrigger(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data);
bool CreateTerritoryTrigger(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data);

// Keeps this file's class records in the program. Returns 3.
int MPStationTriggers_ReferenceClasses();
