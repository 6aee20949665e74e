#pragma once
// Two multiplayer level objects that exist only in the map variations that list them. A command
// post resupplies the players of its team (or of both) standing at it: health every frame while
// one of them is hurt, ammunition and grenade clips at a fixed rate, resupply icons on their HUD
// while they are served, and the class-change action. A multiplayer object is a placeholder that
// makes its mechanic model where its variation is played. Both are scene nodes, so the scene
// runs their BeginUpdate every frame.

#include <cstdint>
#include <vector>

#include "ai_script/bsobject.h"
#include "ai_script/lsmcontextbase.h"
#include "game_logic/mputilities.h"
#include "scene/scenenode.h"
#include "statemachine/leanstatemachine.h"

class CWeapon;
class IAvatarContext;

namespace CommandPostKey {
inline constexpr uint32_t kChildType = 0x021aa0f3;  // the mechanic model's name
inline constexpr uint32_t kDestructableClass = 0x9ed0b804;
}  // namespace CommandPostKey

class CommandPost : public LSMContextBase<LeanStateMachine>, public SceneNode {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;

  static constexpr uint32_t kClassKey = 0x4a72a63f;
  static constexpr uint32_t kTeamKey = 0x64d20921;          // 0 serves both teams
  static constexpr uint32_t kHealthPerSecond = 0x7a20c702;  // int
  static constexpr uint32_t kResupplyRate = 0x8f9e9e0b;     // clips per second, int
  static constexpr int kNeedSound = 0x767ab862;
  static constexpr int kHealthIcon = int(0xf3214142);
  static constexpr int kAmmoIcon = int(0xb28ca9c9);
  static constexpr float kIconFadeFrames = 150.0f;
  static constexpr uint32_t kEliminationObjective = 11;
  static constexpr int kReservedRecords = 4;
  static constexpr int kMaxClips = 32767;

  struct Record {
    IAvatarContext* avatar;
    bool healthServed;
    bool ammoServed;
  };

  // Reads its properties, joins the scene and makes its mechanic model when one is named.
  explicit CommandPost(BSObject* object);
  ~CommandPost() override;

  const char* GetName() const override { return LSMContextBase::GetName(); }
  void BeginUpdate(float frames) override;
  void OnCommandPostEnter(IAvatarContext* avatar);
  void OnCommandPostExit(IAvatarContext* avatar);
  void RemoveDeadPlayersFromList();
  void ServeHealth();
  bool ServeAmmo();
  bool ServeGrenades();
  void UpdateHUDResupplyIcons();
  void MoveServedPlayersToListEnd();
  static void ShowHUDHealthResupplyIcon(IAvatarContext* avatar);
  static void ShowHUDAmmoResupplyIcon(IAvatarContext* avatar);
  static void HideHUDHealthResupplyIcon(IAvatarContext* avatar);
  static void HideHUDAmmoResupplyIcon(IAvatarContext* avatar);
  static bool DoesNeedHealth(IAvatarContext* avatar);
  static bool DoesNeedAmmoPrimary(IAvatarContext* avatar);
  static bool DoesNeedAmmoSecondary(IAvatarContext* avatar);
  static bool DoesNeedGrenades(IAvatarContext* avatar);

  const std::vector<Record>& GetRecords() const { return m_records; }
  ETeam GetServedTeam() const { return m_team; }

  static const State s_state_Inactive, s_state_Ready;
  static const Transition s_transitions_Inactive[], s_transitions_Ready[];

 private:
  using Context = LeanStateMachine::IContext;
  static CommandPost& Self(Context& c) { return static_cast<CommandPost&>(c); }
  bool Serves(const IAvatarContext* avatar) const;
  // An avatar listed twice is served once a frame: the index of its first record.
  size_t FirstRecordOf(const IAvatarContext* avatar) const;
  static int ClipsFor(float timer, float clipsPerFrame);
  static void FillWeapon(IAvatarContext* avatar, CWeapon* weapon, int64_t amount);

  static void Action_Initialize(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnPlayerEnter(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnPlayerExit(Context& c, const IEvent& e, const Transition& t);
  static void Action_DoNothing(Context& c, const IEvent& e, const Transition& t);

  ETeam m_team = TEAM_NONE;
  float m_healthTimer = 0.0f;
  float m_ammoTimer = 0.0f;
  float m_grenadeTimer = 0.0f;
  float m_healthPerFrame = 0.0f;
  float m_ammoClipsPerFrame = 0.0f;
  float m_grenadeClipsPerFrame = 0.0f;
  std::vector<Record> m_records;
};

class MPObject : public LSMContextBase<LeanStateMachine>, public SceneNode {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;

  static constexpr uint32_t kClassKey = 0xeaacee9b;

  // Joins the scene and makes its mechanic model when one is named.
  explicit MPObject(BSObject* object);
  ~MPObject() override;

  const char* GetName() const override { return LSMContextBase::GetName(); }

  static const State s_state_Inactive, s_state_Active;
  static const Transition s_transitions_Inactive[];

 private:
  using Context = LeanStateMachine::IContext;
  static void Action_Initialize(Context& c, const IEvent& e, const Transition& t);
  static void Action_DoNothing(Context& c, const IEvent& e, const Transition& t);
};

// Create callbacks: message 0 makes the object when its trigger is in the current map variation
// (nothing otherwise), 1 deletes it. Always true.
bool CommandPostConstructor(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data);
bool MPObjectConstructor(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data);

// Keeps this file's class records in the program. Returns 2.
int CommandPost_ReferenceClasses();
