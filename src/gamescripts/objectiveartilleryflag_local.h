#pragma once
// Artillery flag (objective type 5): one neutral flag; its taker must hold it in one of his own
// team's drop zones for the capture time, and the first completed hold wins the round.

#include <cstdint>

#include "corelib/math_vector.h"
#include "gamescripts/objectivebase.h"

class CObjectiveArtilleryFlag : public ObjectiveBaseClass, public ObjectiveFlagManager {
 public:
  static constexpr uint32_t kClassKey = 0x0b407c1f;
  static constexpr uint32_t kCaptureTime = 0x6ec9ee6a;
  static constexpr uint32_t kAlliedDropGroups = 0x5fe63d2f;
  static constexpr uint32_t kAxisDropGroups = 0x74f36fc4;
  static constexpr uint32_t kNoGroup = 0xffffffffu;
  static constexpr int kMaxZonesPerTeam = 10;
  static constexpr int kMaxSpawnPoints = 10;
  static constexpr int kMaxPlayersInZones = 4;
  static constexpr uint32_t kTextTaken = 0x69ddcc4b;
  static constexpr int kNarrateTaken = 5;
  static constexpr int kNarrateHolding = 6;

  explicit CObjectiveArtilleryFlag(BSObject* object);

  void BeginUpdate(float dt) override;
  bool CanPickupFlag(EPowerupType /*type*/, IAvatarContext* /*player*/) override { return true; }
  void PlayerWithFlagDied(IAvatarContext* player) override;
  void FlagPickedUp(EPowerupType type, IAvatarContext* player, CStaticObject* pickup, bool destroyPickup) override;
  virtual void SpawnFlag();
  virtual void OnFlagCaptured(ETeam team);

  int GetNumDropZones(ETeam team) const { return team == TEAM_1 ? m_numAlliedZones : m_numAxisZones; }
  int GetNumSpawnPoints() const { return m_numSpawnPoints; }
  bool IsCapturing() const { return m_capturing; }
  ETeam GetCarrierTeam() const { return m_carrierTeam; }
  bool IsPlayerInDropZone(const IAvatarContext* player) const;

  static const State s_state_Inactive, s_state_Ready;
  static const Transition s_transitions_Inactive[], s_transitions_Ready[];

 private:
  static void Action_Initialize(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnPlayerEnter(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnPlayerExit(Context& c, const IEvent& e, const Transition& t);

  void Initialize();
  // The team whose drop zone the trigger is (allies tested first), 0 for none.
  ETeam ZoneTeam(const TriggerObject& zone) const;
  void BaseEntered(ETeam team, IAvatarContext* player);
  void BaseLeft(ETeam team, IAvatarContext* player);
  void SetPlayerInDropZone(IAvatarContext* player, bool inside);
  void SetDropsAsObjective(ETeam team);
  void RemoveCurrentObjective();
  void AddDropsPosition(ETeam team, const TriggerObject& zone);
  void AddFlagPosition(const TriggerObject& spawn);
  void OnFlagDropped(IAvatarContext* player);
  void EndCapture();

  uint32_t m_alliedGroups[2] = {kNoGroup, kNoGroup};  // A, B
  uint32_t m_axisGroups[2] = {kNoGroup, kNoGroup};
  int32_t m_numAlliedZones = 0;
  int32_t m_numAxisZones = 0;
  int32_t m_numSpawnPoints = 0;
  float m_captureTime = 0.0f;
  float m_captureClock = 0.0f;
  bool m_capturing = false;
  ETeam m_carrierTeam = TEAM_NONE;
  IAvatarContext* m_carrierInZone = nullptr;
  IAvatarContext* m_playersInZones[kMaxPlayersInZones] = {};
  CVector3 m_alliedZones[kMaxZonesPerTeam];
  CVector3 m_axisZones[kMaxZonesPerTeam];
  CVector3 m_spawnPoints[kMaxSpawnPoints];
};

// Create callback of "ObjectiveArtilleryFlag". Always true.
bool CreateObjectiveArtilleryFlag(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data);

// Keeps this file's class record in the program. Returns 1.
int CObjectiveArtilleryFlag_ReferenceClass();
