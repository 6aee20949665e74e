#pragma once
// Bomb sites: an area the attacking (bomber) team blows up by planting a bomb and holding it
// until its fuse runs out, while the defenders try to defuse it. Each site runs two machines: an
// outer lean machine that waits for the level start and turns the site volume's player enter
// and exit events into calls of the inner machine, and the inner machine of six states that
// share one data record and are stepped every frame from the site's scene-node update. A
// bomb run gives the attackers one bomb, carried by one player, dropped on death and picked up
// again. Times are frames.

#include <cstdint>

#include "ai_script/lsmcontextbase.h"
#include "corelib/color.h"
#include "corelib/math_vector.h"
#include "game_logic/mputilities.h"
#include "scene/scenenode.h"
#include "statemachine/leanstatemachine.h"

class BombSiteStateData;
class BombSiteStateMachine;
class IAvatarContext;

namespace BombSiteKey {
inline constexpr uint32_t kClass = 0x5301fb45;  // "BombSiteTrigger"
inline constexpr uint32_t kBomberTeam = 0x3365e243;
inline constexpr uint32_t kPlantTime = 0x893bcfc8;      // seconds
inline constexpr uint32_t kFuseTime = 0x55c45ec2;       // seconds
inline constexpr uint32_t kRoundEndDelay = 0x9e148976;  // seconds
inline constexpr uint32_t kTypeBombRun = 0x8cd5b28b;
inline constexpr uint32_t kChildType = 0x021aa0f3;
inline constexpr uint32_t kDamage = 0x1664515a;
inline constexpr uint32_t kBlastRadius = 0xd28ac85f;
inline constexpr uint32_t kMessageList = 0x0e95a860;
inline constexpr uint32_t kParticleGroup = 0x3c4d2b47;
inline constexpr uint32_t kAirStrikeList = 0xe2a17681;
inline constexpr uint32_t kDestructableClass = 0x9ed0b804;

// Messages the site sends.
inline constexpr uint32_t kEnable = 0xf40ccd04;
inline constexpr uint32_t kSiteReset = 0x926e82c0;
inline constexpr uint32_t kBombPlanted = 0x06f8947e;
inline constexpr uint32_t kDetonate = 0x7ecdd775;

inline constexpr uint32_t kTextPlant = 0x41c4627b;
inline constexpr uint32_t kTextDefuse = 0x7ffed69f;
inline constexpr uint32_t kTextBombPickedUp = 0x4adcda60;
inline constexpr uint32_t kCSAKey = 0x3e4467b9;

inline constexpr uint32_t kSoundPlanting = 0x4c8c56f6;
inline constexpr uint32_t kSoundPlanted = 0x0c8815eb;
inline constexpr uint32_t kSoundDefusing = 0xdd28cb64;
inline constexpr uint32_t kSoundDefused = 0xcf92761f;

// The dropped bomb of a bomb run: its object, power-up type and compass bead.
inline constexpr uint32_t kDroppedBomb = 0xd1048261;
inline constexpr int kBombPowerup = 8;
inline constexpr int kDroppedBombBeadKind = 7;

inline constexpr int kContextActionInput = 210;
inline constexpr int kCSAType = 2;
inline constexpr uint32_t kCSAPriority = 7;
inline constexpr int kNumAirStrikeTimers = 3;
inline constexpr int kObjectiveTypeFace2Face = 3;
inline constexpr int kObjectiveTypeBombSites = 4;
inline constexpr int kObjectiveTypeAirStrike = 12;
// Narrator lines, team messages in face-to-face and general messages in the air-strike mode.
inline constexpr int kNarrateBombPlanted = 0;
inline constexpr int kNarrateBombDefused = 1;
inline constexpr int kNarrateTenSeconds = 2;
}  // namespace BombSiteKey

// What a site does to the HUD, the sound and the world beyond the shared objective services
// (beads, texts, pick-ups, narrator and the round end), in one table so that a round can be
// watched. The defaults are the game's own; Set replaces the table and Reset brings them back.
struct BombSiteServices {
  void (*teamTimerTicks)(ETeam team, float ticks);
  void (*airStrikeTimerTicks)(int siteIndex, float ticks);
  void (*teamTimerColour)(ETeam team, const CColor& colour);
  void (*airStrikeTimerColour)(int siteIndex, ETeam team);
  // The planter's view flies its bomb timer in: the team's, or air-strike timer `airStrike`
  // when that is 0 or more.
  void (*animateTimer)(IAvatarContext* player, ETeam team, int airStrike);
  void (*showStopwatch)(IAvatarContext* player, const CVector3& at, float fraction, bool running);
  void (*stopwatchTime)(IAvatarContext* player, float fraction, bool running);
  void (*hideStopwatch)(IAvatarContext* player);
  void (*generalNarration)(int msg);
  uint32_t (*playSound)(uint32_t alias);
  void (*stopSound)(uint32_t handle);
  void (*explode)(const CVector3& at, float radius, float strength, SceneNode* source);
  // A prompt's text by string id; null when missing.
  const char* (*text)(uint32_t id);

  static const BombSiteServices& Get() { return s_current; }
  static void Set(const BombSiteServices& services) { s_current = services; }
  static void Reset();
  static const BombSiteServices kGame;

 private:
  static BombSiteServices s_current;
};

// Transition kinds.
enum EBombSiteTransition : int { BOMBSITE_PLAIN = 0, BOMBSITE_ABORTED = 1, BOMBSITE_COMPLETED = 2 };

// A state of the inner machine. The update and site operations return the state current
// afterwards; the others return the state itself.
class BombSiteState {
 public:
  explicit BombSiteState(BombSiteStateData& data) : m_data(data) {}
  virtual ~BombSiteState() = default;
  BombSiteState(const BombSiteState&) = delete;
  BombSiteState& operator=(const BombSiteState&) = delete;

  virtual BombSiteState& OnEnterState() { return *this; }
  virtual BombSiteState& OnExitState() { return *this; }
  virtual BombSiteState& OnUpdateState(float /*frames*/) { return *this; }
  virtual BombSiteState& OnEnterBombSite(IAvatarContext* /*avatar*/) { return *this; }
  virtual BombSiteState& OnExitBombSite(IAvatarContext* /*avatar*/) { return *this; }
  // A given player becomes the acting player; this state exits and the target enters.
  virtual BombSiteState& ApplyStateTransition(BombSiteState& target, IAvatarContext* who, int kind);

  // Withdraws or brings back the prompts of players who went prone or stood up, then updates.
  BombSiteState& UpdateState(float frames);
  // Ignored while the site is disabled; a fifth player is not tracked but gets its prompt.
  BombSiteState& EnterBombSite(IAvatarContext* avatar);
  BombSiteState& ExitBombSite(IAvatarContext* avatar);
  BombSiteState& RequestStateTransition(BombSiteState& target, IAvatarContext* who, int kind);
  // The first living player in the site of the team (0 any) who holds the action, is not prone
  // and has the site's action in focus; dying players met on the way leave the site.
  IAvatarContext* FindFirstPlayerHoldingAction(ETeam team);
  bool IsInBombSite(const IAvatarContext* avatar) const;
  // Nothing for a missing or prone player.
  void AddCSA(IAvatarContext* player, const char* text);
  void RemoveCSA(IAvatarContext* player);
  void AddTeamCSA(ETeam team, const char* text);
  void RemoveTeamCSA(ETeam team);
  bool CheckIfBombPlantedTickerExpired() const;
  void Explode(IAvatarContext* instigator);

 protected:
  const char* PlantText() const;
  const char* DefuseText() const;
  // In a bomb run, whether the bomber team has planted its bomb at any of its sites.
  bool BombRunTeamPlanted() const;
  float RemainingFuse() const;
  void SetBombTimerTicks(float ticks) const;

  BombSiteStateData& m_data;
  uint32_t m_soundHandle = 0;
};

class BombNotPlantedState : public BombSiteState {
 public:
  using BombSiteState::BombSiteState;
  BombSiteState& OnEnterState() override;
  BombSiteState& OnExitState() override;
  BombSiteState& OnUpdateState(float frames) override;
  BombSiteState& OnEnterBombSite(IAvatarContext* avatar) override;
};

class PlantingBombState : public BombSiteState {
 public:
  using BombSiteState::BombSiteState;
  BombSiteState& OnEnterState() override;
  BombSiteState& OnExitState() override;
  BombSiteState& OnUpdateState(float frames) override;
  BombSiteState& ApplyStateTransition(BombSiteState& target, IAvatarContext* who, int kind) override;
};

class BombPlantedState : public BombSiteState {
 public:
  using BombSiteState::BombSiteState;
  BombSiteState& OnEnterState() override;
  BombSiteState& OnExitState() override;
  BombSiteState& OnUpdateState(float frames) override;
  BombSiteState& OnEnterBombSite(IAvatarContext* avatar) override;
  bool HasAnnounced() const { return m_announced; }

 private:
  bool m_announced = false;
};

class DefusingBombState : public BombSiteState {
 public:
  using BombSiteState::BombSiteState;
  BombSiteState& OnEnterState() override;
  BombSiteState& OnExitState() override;
  BombSiteState& OnUpdateState(float frames) override;
  BombSiteState& ApplyStateTransition(BombSiteState& target, IAvatarContext* who, int kind) override;
};

class BombersWinState : public BombSiteState {
 public:
  using BombSiteState::BombSiteState;
  BombSiteState& OnEnterState() override;
  BombSiteState& OnUpdateState(float frames) override;

 private:
  bool m_pending = true;
};

class DefusersWinState : public BombSiteState {
 public:
  using BombSiteState::BombSiteState;
  BombSiteState& OnUpdateState(float frames) override;

 private:
  bool m_pending = true;
};

// One site's shared record; owned by its machine.
class BombSiteStateData {
 public:
  static constexpr int kMaxPlayers = 4;

  BombSiteStateData(BombSiteStateMachine& machine, int32_t siteId, int32_t siteIndex, ETeam bomberTeam, float plantTime,
                    float fuseTime, float roundEndDelay, bool bombRun, BSObject* site);
  BombSiteStateData(const BombSiteStateData&) = delete;
  BombSiteStateData& operator=(const BombSiteStateData&) = delete;

  // 1 at or past the plant time, else progress / plant time, never below 0.
  float PlantFraction() const;
  bool IsFullyPlanted() const { return PlantFraction() >= 1.0f; }
  CVector3 SitePosition() const;
  // The bead, objective entry and prompt id of the site.
  uint32_t SiteKey() const { return uint32_t(m_siteId); }

  BombNotPlantedState m_notPlanted;
  PlantingBombState m_planting;
  BombPlantedState m_planted;
  DefusingBombState m_defusing;
  BombersWinState m_bombersWin;
  DefusersWinState m_defusersWin;
  BombSiteStateMachine& m_machine;
  int32_t m_siteId;
  int32_t m_siteIndex;
  ETeam m_bomberTeam;
  ETeam m_defenderTeam;
  IAvatarContext* m_players[kMaxPlayers] = {};
  bool m_prone[kMaxPlayers] = {};  // by player index
  IAvatarContext* m_actor = nullptr;
  IAvatarContext* m_planter = nullptr;
  float m_progress = 0.0f;
  float m_plantTime;
  float m_fuseElapsed = 0.0f;
  float m_fuseTime;
  float m_roundEndDelay;
  bool m_ticking = false;
  bool m_bombRun;
  BSObject* m_site;
};

class BombSiteStateMachine : public SceneNode, public LSMContextBase<LeanStateMachine> {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;
  using Context = LeanStateMachine::IContext;

  // Starts in the outer state "Inactive" and the inner not-planted state (not yet entered).
  BombSiteStateMachine(int32_t siteId, int32_t siteIndex, ETeam bomberTeam, float plantTime, float fuseTime,
                       float roundEndDelay, bool bombRun, BSObject* site);
  // Forgets the site wherever a global names it, and leaves the scene.
  ~BombSiteStateMachine() override;

  const char* GetName() const override;
  void BeginUpdate(float frames) override;

  // Every request is granted: the target comes back unchanged.
  virtual BombSiteState& RequestStateTransition(BombSiteState& target, IAvatarContext* who, int kind);
  virtual void PlayerWithBombDied(IAvatarContext* avatar);
  virtual void OnBombPickedUp(IAvatarContext* avatar);
  // Sets objective type 4 and gives the bomb to a random attacker; an empty team gets none.
  virtual void AssignBombToRandomPlayer();

  void GiveBombToPlayer(IAvatarContext* avatar);
  void OnPlayerDroppedBomb(IAvatarContext* avatar);
  void Explode(IAvatarContext* instigator);
  void Initialize();
  bool IsBombInPlantedState() const;
  float GetBombRemainingTime() const;
  void StartExplosionParticles();
  // Sends a message to the groups of one of the site's lists.
  void SendToList(uint32_t message, uint32_t listKey);

  int32_t GetSiteId() const { return m_siteId; }
  BombSiteStateData& GetData() { return m_data; }
  const BombSiteStateData& GetData() const { return m_data; }
  BombSiteState& GetCurrentState() { return *m_pCurrentState; }
  void SetCurrentState(BombSiteState& state) { m_pCurrentState = &state; }

  static const State s_state_AllStates, s_state_Inactive, s_state_Ready, s_state_Complete;
  static const Transition s_transitions_AllStates[], s_transitions_Inactive[], s_transitions_Ready[];

 private:
  static void Action_Initialize(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnPlayerEnter(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnPlayerExit(Context& c, const IEvent& e, const Transition& t);
  static void Action_DoNothing(Context& c, const IEvent& e, const Transition& t);

  int32_t m_siteId;
  BombSiteStateData m_data;
  BombSiteState* m_pCurrentState;
};

// The site at which a team won, or null; the bomb-run site, or null.
extern BombSiteStateMachine* g_pWinningStateMachine;
extern BombSiteStateMachine* g_pBombRunBombSite;

// The context-action input (event 210) on the avatar's port.
bool IsHoldingAction(IAvatarContext* avatar);
bool IsDying(IAvatarContext* avatar);
// Null for an avatar without a view or a view without a stopwatch.
namespace hud {
class StopWatchTimer;
}
hud::StopWatchTimer* GetStopWatchTimer(IAvatarContext* avatar);
// Every player view's (and the multiplayer global display's) bomb timer of the team, or its
// air-strike timer of the site index; views without one are skipped, and so is a site index
// outside the three air-strike timers.
void SetAllHUDBombTimersNumTicks(ETeam team, float ticks);
void SetAllHUDAirStrikeBombTimersNumTicks(int siteIndex, float ticks);
void SetAllHUDBombTimersColor(ETeam team, const CColor& colour);
void SetAllHUDAirStrikeBombTimersColor(int siteIndex, ETeam team);
bool IsAirStrikeTimerIndex(int siteIndex);
// Another site has won.
bool IsBombSiteDisabled(const BombSiteStateMachine* site);
bool IsBombSiteDisabled(int siteId);
// Hooks for an acting player starting and stopping; nothing to do.
inline void LowerPlayerWeapon(IAvatarContext* /*player*/) {}
inline void RaisePlayerWeapon(IAvatarContext* /*player*/) {}

// The create callback of "BombSiteTrigger": message 0 creates (only inside the map
// variation), 1 destroys. Always true.
bool BombSiteTriggerCallback(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data);

// Keeps this file's class record in the program. Returns 1.
int BombSiteTrigger_ReferenceClass();
