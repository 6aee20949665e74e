#pragma once
// What every multiplayer objective shares: the objective object that runs a mode (a lean-table
// level object that is also a scene node, so its BeginUpdate runs each frame), the flag
// interface through which the player code reports flag pick-ups and deaths, the zone messages
// of its triggers, the round end, and the objective-bead query event.
//
// Teams are ETeam numbers (1 allies, 2 axis); the score tables take the number minus one.

#include <cstdint>

#include "ai_script/lsmcontextbase.h"
#include "corelib/color.h"
#include "corelib/math_vector.h"
#include "game_logic/mpscoring.h"
#include "game_logic/mputilities.h"
#include "game_logic/multiplayernarrator.h"
#include "scene/scenenode.h"
#include "statemachine/event.h"
#include "statemachine/leanstatemachine.h"

class CStaticObject;
class IAvatarContext;
class TriggerObject;
enum EPowerupType : int32_t;

namespace ObjectiveKey {
inline constexpr uint32_t kEnable = 0xf40ccd04;   // "Enable"
inline constexpr uint32_t kDisable = 0x80f874cd;  // "Disable"
inline constexpr uint32_t kScoreLimit = 0x75c39e85;
inline constexpr uint32_t kAlliedWinCamera = 0xb7b0c46a;
inline constexpr uint32_t kAxisWinCamera = 0xf8c3eebb;
inline constexpr uint32_t kDefaultEndCamera = 0x474ebce8;
// Flag pick-ups: the single neutral flag, and the two teams' flags.
inline constexpr uint32_t kSingleFlagObject = 0xf4a6b7d5;
inline constexpr uint32_t kTeam1FlagObject = 0xb711e87f;
inline constexpr uint32_t kTeam2FlagObject = 0x651f5f95;
inline constexpr int kSingleFlagPowerup = 7;
inline constexpr int kTeam1FlagPowerup = 9;
inline constexpr int kTeam2FlagPowerup = 10;
}  // namespace ObjectiveKey

// The objective type each mode announces to the settings.
enum EObjectiveType : int {
  OBJECTIVE_ARTILLERY_FLAG = 5,
  OBJECTIVE_STOLEN_FLAG = 6,
  OBJECTIVE_CATCH_ME = 7,
  OBJECTIVE_CTF = 8,
  OBJECTIVE_HILLS = 9,
  OBJECTIVE_KOTH = 10,
};

// Everything an objective does to the world outside its own level objects, in one table so
// that a round can be watched. The defaults are the game's own services; Set replaces the
// table and Reset brings the defaults back.
struct ObjectiveServices {
  void (*endRound)(ETeam winner, int focusPlayer, float duration, bool freeze, bool won);
  bool (*isRoundEnding)();
  void (*teamNarration)(int msg, ETeam team);
  void (*playerNarration)(int msg, int player);
  void (*addPoints)(IAvatarContext* player, int points);
  bool (*isTeamGame)();
  int (*teamScore)(ETeam team);
  int (*playerScore)(int player);
  // True on a hit; the matrix stands at the ground (or at the point when nothing was hit).
  bool (*castToGround)(const CVector3& point, CMatrix& out);
  // A flag pick-up at the placement; false when none could be made.
  bool (*createPickup)(const CMatrix& placement, uint32_t objectKey, int powerupType);
  void (*destroyPickup)(CStaticObject* pickup);
  // Texts by string id; a player without a camera sees nothing. argumentId 0: the text as it
  // stands, else the text as a format with the argument's text.
  void (*playerText)(IAvatarContext* player, uint32_t textId, uint32_t argumentId);
  void (*teamText)(ETeam team, uint32_t textId);
  void (*allPlayersText)(uint32_t textId);
  // Compass beads of every view.
  void (*addBead)(uint32_t id, int kind, const CVector3& position);
  void (*flashBead)(uint32_t id, float seconds, float periodSeconds, CColor colour);
  void (*removeBead)(uint32_t id);
  // The objective countdown of every view.
  void (*timerVisible)(bool visible);
  void (*timerTicks)(float frames);
  void (*timerColour)(ETeam team);
  // A sound without a position, heard by every player.
  void (*globalSound)(int alias);
  // The narrator's line about a hill at a location (0-4) taken by the team.
  void (*hillNarration)(int msg, int location, ETeam team);

  static const ObjectiveServices& Get() { return s_current; }
  static void Set(const ObjectiveServices& services) { s_current = services; }
  static void Reset();
  static const ObjectiveServices kGame;

 private:
  static ObjectiveServices s_current;
};

class ObjectiveBaseClass : public LSMContextBase<LeanStateMachine>, public SceneNode {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;
  using Context = LeanStateMachine::IContext;

  enum eCamIndex : int { CAM_ALLIED_WIN = 0, CAM_AXIS_WIN = 1, CAM_DEFAULT_END = 2 };
  static constexpr float kRoundEndDelay = 299.7f;  // frames, 5 s

  // The most recently constructed objective, null once it is gone.
  static ObjectiveBaseClass* m_pBaseInstance;

  // Sets the machine in `start`, files the receiver and joins the scene.
  ObjectiveBaseClass(BSObject* object, const State* start);
  ~ObjectiveBaseClass() override;

  void BeginUpdate(float dt) override = 0;
  const char* GetName() const override;

  // The end-of-round camera of kinds 0-2 from the objective's properties (0 when absent); -1
  // for any other kind.
  int GetCamIndex(int kind) const;
  int GetScoreLimit() const { return m_scoreLimit; }
  // The scoring's leaders, forgotten when the objective starts.
  int GetLeadingPlayer() const { return MPScoring::GetLeadingPlayer(); }
  int GetLeadingTeam() const { return MPScoring::GetLeadingTeam(); }

  static ETeam PlayerTeam(const IAvatarContext* player);
  static CVector3 PlayerPosition(IAvatarContext* player);

 protected:
  // Who entered or left which zone, from an "Activate" or "Deactivate" message.
  struct ZoneVisit {
    TriggerObject* zone = nullptr;
    IAvatarContext* player = nullptr;
  };
  // False for a plain event, a message without data, a tracked thing that is not a player or a
  // message without a sending trigger.
  static bool ReadZoneVisit(const IEvent& event, ZoneVisit& out);

  // The settings' limit, or the property when the settings give -1.
  void TakeScoreLimit(uint32_t propertyKey);
  int ReadInt(uint32_t key) const;
  float ReadFloat(uint32_t key) const;
  const FlexPropList* ReadList(uint32_t key) const;
  // Entry i of a list, 0 when the list is shorter.
  static uint32_t ListEntry(const FlexPropList* list, int i);

  void SendToGroup(uint32_t message, uint32_t group);
  // The id of this objective's compass beads.
  uint32_t BeadId() const;

  static bool RoundIsEnding();
  // In a team game for the team with no player, else for the player; nothing once a round end
  // runs.
  static void EndRound(ETeam winner, IAvatarContext* player);
  // The scorer's side (his team in a team game, else himself) has exactly the limit.
  bool ReachedScoreLimit(IAvatarContext* scorer) const;

  // A flag pick-up on the ground under the point, and one standing exactly at the point.
  static void DropFlag(const CVector3& point, uint32_t objectKey, int powerupType);
  static void PlaceFlag(const CVector3& point, uint32_t objectKey, int powerupType);

  int32_t m_scoreLimit = -1;
};

// The interface of the flag modes to the player code.
class ObjectiveFlagManager {
 public:
  // The flag part of the flag objective in play; null when none runs.
  static ObjectiveFlagManager* m_pInstance;

  virtual ~ObjectiveFlagManager();
  virtual bool CanPickupFlag(EPowerupType type, IAvatarContext* player) = 0;
  virtual void PlayerWithFlagDied(IAvatarContext* player) = 0;
  virtual void FlagPickedUp(EPowerupType type, IAvatarContext* player, CStaticObject* pickup, bool destroyPickup) = 0;

 protected:
  ObjectiveFlagManager() { m_pInstance = this; }
};

// Asks a level object whether it is an objective bead: a bead stores its own context.
class QueryObjectiveBeadEvent : public IEvent {
 public:
  static constexpr uint32_t kUID = 0x5931bf6a;
  uint32_t GetUID() const override { return kUID; }

  LeanStateMachine::IContext* m_pAnswer = nullptr;
};

// The create and destroy protocol of the objective classes: outside the map variation nothing is
// made; otherwise the objective is made, filed, and its type announced to the settings. Always
// true.
bool ObjectiveLifeManager(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg,
                          IEventReceiver* (*make)(BSObject* object), int objectiveType);
