#pragma once
// Hills (objective type 9): up to 10 hills, each taken by a team that stands on it alone for the
// capture time; a team that holds every hill for the hold time wins. The manager is the
// objective; each hill is a scene node of its own that runs its capture every frame and shows it
// on the players' invasion meters, objective meters and compasses.

#include <cstdint>
#include <vector>

#include "corelib/color.h"
#include "corelib/math_vector.h"
#include "gamescripts/objectivebase.h"
#include "scene/scenenode.h"

class CObjectiveHillMgr;

class CObjectiveHill : public SceneNode {
 public:
  enum Location : int32_t { NORTH = 0, SOUTH = 1, MIDDLE = 2, EAST = 3, WEST = 4 };
  static constexpr int kReservedPlayers = 4;
  static constexpr int kSoundCaptured = int(0xbc46ccef);  // captured or neutralised
  static constexpr int kNarrateHillCaptured = 0;

  // Joins the scene so that its BeginUpdate runs each frame; leaves it when destroyed.
  CObjectiveHill(CObjectiveHillMgr* manager, int index);
  ~CObjectiveHill() override;

  void BeginUpdate(float dt) override;
  virtual void TrigEntered(IAvatarContext* player);
  virtual void TrigExit(IAvatarContext* player);
  // Team 2, or team 1 for any other value.
  virtual void OnTeamCapturedHill(ETeam team);

  // Progress over capture time, within -1..1 (0 with no capture time).
  float GetPercentCompleted() const;
  void SetHillPosition(const CVector3& position);
  // Locations 0-4 are labelled N, S, M, E, W; any other has an empty label.
  void SetLocation(int location);
  void UpdateHillOnCompass();
  // Living players of each team among those on the hill.
  void UpdatePlayerCounts();
  void AddPlayerToList(IAvatarContext* player);
  void RemovePlayerFromList(IAvatarContext* player);
  void UpdateObjectiveMeters(float value);
  void UpdateObjectiveMetersColor(const CColor& colour);
  void SetInvasionObjectiveMeterTeam(ETeam team);
  void BlinkInvasionObjectiveMeter(bool blink);
  void SetInvasionObjectiveMeterVisibility(bool visible);

  void SetCaptureTime(float frames) { m_captureTime = frames; }
  ETeam GetOwner() const { return m_owner; }
  float GetProgress() const { return m_progress; }
  int GetLocation() const { return m_location; }
  int GetNumTeam1() const { return m_team1; }
  int GetNumTeam2() const { return m_team2; }
  int GetNumPlayers() const { return int(m_players.size()); }

 private:
  void Neutralise();
  // Blinks while one team alone stands on a hill it does not own; stops when both teams (or,
  // when `stopWhenEmpty`, nobody) are there.
  void UpdateBlinking(bool stopWhenEmpty);

  int32_t m_location = -1;
  CObjectiveHillMgr* m_manager;
  ETeam m_owner = TEAM_NONE;
  int32_t m_index;
  float m_captureTime = 0.0f;
  float m_progress = 0.0f;  // negative towards team 1, positive towards team 2
  int32_t m_team1 = 0;
  int32_t m_team2 = 0;
  bool m_firstUpdate = true;
  std::vector<IAvatarContext*> m_players;
  CVector3 m_position{0.0f, 0.0f, 0.0f};
};

class CObjectiveHillMgr : public ObjectiveBaseClass {
 public:
  static constexpr uint32_t kClassKey = 0x9fcc457a;       // "ObjectiveHill"
  static constexpr uint32_t kHoldAllTime = 0xc7dbf822;    // seconds
  static constexpr uint32_t kCaptureTime = 0x9d06233c;    // seconds
  static constexpr uint32_t kLocationField = 0xa7e8eb9d;  // of a hill's "BlitzkriegTrigger"
  static constexpr uint32_t kHillNeutral = 0x22f713ec;
  static constexpr uint32_t kHillAllied = 0xccf972c0;
  static constexpr uint32_t kHillAxis = 0x55f0237a;
  static constexpr int kMaxHills = 10;
  static constexpr int kNarrateHoldsAllHills = 7;

  // Reads both times and makes one hill for each entry of its Group list (the hill's group).
  explicit CObjectiveHillMgr(BSObject* object);
  ~CObjectiveHillMgr() override;

  void BeginUpdate(float dt) override;
  // The owner of every hill when all share one (hill 0's owner with fewer than 2), else 0.
  ETeam GetTeamWithAllHills() const;
  void ShowAlliesFlag(int hill) { SendToGroup(kHillAllied, m_groups[hill]); }
  void ShowAxisFlag(int hill) { SendToGroup(kHillAxis, m_groups[hill]); }
  void ShowNeutralFlag(int hill) { SendToGroup(kHillNeutral, m_groups[hill]); }
  // A group beyond the 10 hills is ignored (debug print).
  void AddHill(uint32_t group);

  int GetNumHills() const { return m_numHills; }
  CObjectiveHill* GetHill(int i) const { return i >= 0 && i < m_numHills ? m_hills[i] : nullptr; }
  void SetHillOwner(int hill, ETeam team) { m_owners[hill] = team; }
  bool IsRoundOver() const { return m_roundOver; }
  bool IsCountdownRunning() const { return m_countdown; }
  float GetHoldClock() const { return m_holdClock; }
  const CColor& GetNeutralColor() const { return m_neutralColor; }
  uint32_t HillBeadId(int hill) const { return BeadId() + uint32_t(hill); }

  static const State s_state_Inactive, s_state_Ready;
  static const Transition s_transitions_Inactive[], s_transitions_Ready[];

 private:
  static void Action_Initialize(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnPlayerEnter(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnPlayerExit(Context& c, const IEvent& e, const Transition& t);

  void Initialize();

  bool m_countdown = false;
  int32_t m_numHills = 0;
  float m_holdTime = 0.0f;
  float m_captureTime = 0.0f;
  float m_holdClock = 0.0f;
  bool m_roundOver = false;
  CColor m_neutralColor = {0, 0, 0, 255};
  ETeam m_owners[kMaxHills] = {};
  uint32_t m_groups[kMaxHills];
  CObjectiveHill* m_hills[kMaxHills] = {};
};

// The hills objective in play, null when there is none.
extern CObjectiveHillMgr* g_pObjectiveHillMgr;

// Create callback of "ObjectiveHill". Always true.
bool CreateObjectiveHill(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data);

// Keeps this file's class record in the program. Returns 1.
int CObjectiveHillMgr_ReferenceClass();
