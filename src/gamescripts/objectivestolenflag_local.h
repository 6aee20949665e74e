#pragma once
// Stolen flag (objective type 6): one neutral flag; its taker must carry it to a drop zone
// chosen for him (never the one nearest to where he took it) and stay there for the capture
// time. Each capture scores a point, and a new flag appears after the respawn delay.

#include <cstdint>

#include "corelib/math_vector.h"
#include "gamescripts/objectivebase.h"

class ObjectiveStolenFlag : public ObjectiveBaseClass, public ObjectiveFlagManager {
 public:
  static constexpr uint32_t kClassKey = 0x634be2e9;
  static constexpr uint32_t kCaptureTime = 0x6ec9ee6a;
  static constexpr uint32_t kFlagRespawnDelay = 0x5adaf19a;
  static constexpr int kMaxDropGroups = 6;
  static constexpr int kMaxSpawnPoints = 6;
  static constexpr uint32_t kTextTaken = 0x69ddcc4b;
  static constexpr int kNarrateTeamTaken = 18;
  static constexpr int kNarratePlayerTaken = 1;
  static constexpr float kBeadFlashSeconds = 3.0f;
  static constexpr float kBeadFlashPeriod = 0.5f;
  static constexpr CColor kBeadFlashColour = {255, 255, 0, 200};

  explicit ObjectiveStolenFlag(BSObject* object);

  void BeginUpdate(float dt) override;
  bool CanPickupFlag(EPowerupType /*type*/, IAvatarContext* /*player*/) override { return true; }
  void PlayerWithFlagDied(IAvatarContext* player) override;
  void FlagPickedUp(EPowerupType type, IAvatarContext* player, CStaticObject* pickup, bool destroyPickup) override;
  virtual void SpawnFlag();
  virtual void OnFlagCaptured(ETeam team);

  int GetNumDropZones() const { return m_numDropZones; }
  int GetNumDropGroups() const { return m_numDropGroups; }
  int GetNumSpawnPoints() const { return m_numSpawnPoints; }
  // -1 while no drop zone is chosen.
  int GetCurrentDrop() const { return m_currentDrop; }
  float GetCaptureClock() const { return m_captureClock; }
  bool IsCapturing() const { return m_capturing; }

  static const State s_state_Inactive, s_state_Ready;
  static const Transition s_transitions_Inactive[], s_transitions_Ready[];

 private:
  static void Action_Initialize(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnPlayerEnter(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnPlayerExit(Context& c, const IEvent& e, const Transition& t);

  void Initialize();
  void DropZoneEntered(const TriggerObject& zone, IAvatarContext* player);
  void DropZoneLeft(const TriggerObject& zone, IAvatarContext* player);
  // A random zone other than the nearest; the only zone when there is one; -1 with none.
  int ChooseDropZone(const CVector3& from) const;
  void SetDropAsObjective();
  void RemoveCurrentObjective();
  void AddDropPosition(const TriggerObject& zone);
  void AddDropGroup(uint32_t group);
  // The index of the first drop group the trigger is in, -1 for none.
  int DropGroupOf(const TriggerObject& trigger) const;
  bool IsInDropGroups(const TriggerObject& trigger) const { return DropGroupOf(trigger) >= 0; }
  void AddFlagPosition(const TriggerObject& spawn);
  void OnFlagDropped(IAvatarContext* player);
  void EndCapture();

  int32_t m_numDropZones = 0;
  int32_t m_numDropGroups = 0;
  int32_t m_numSpawnPoints = 0;
  int32_t m_currentDrop = -1;
  uint32_t m_currentDropGroup = 0;
  float m_captureTime = 0.0f;
  float m_captureClock = 0.0f;
  float m_respawnDelay = 0.0f;
  bool m_capturing = false;
  bool m_respawnPending = false;
  IAvatarContext* m_carrierInZone = nullptr;
  CVector3 m_dropZones[kMaxDropGroups];
  bool m_hasDropZone[kMaxDropGroups] = {};
  uint32_t m_dropGroups[kMaxDropGroups] = {};
  CVector3 m_spawnPoints[kMaxSpawnPoints];
};

// Create callback of "ObjectiveStolenFlag". Always true.
bool CreateObjectiveStolenFlag(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data);

// Keeps this file's class record in the program. Returns 1.
int ObjectiveStolenFlag_ReferenceClass();
