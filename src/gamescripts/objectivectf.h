#pragma once
// Capture the flag (objective type 8): each team's flag stands at its base; a player takes the
// enemy flag and scores by bringing it into his own base while his own flag stands there, and
// touching his own flag away from its base returns it. The first team to the capture limit wins.

#include <cstdint>

#include "corelib/math_vector.h"
#include "gamescripts/objectivebase.h"

class ObjectiveCTF : public ObjectiveBaseClass, public ObjectiveFlagManager {
 public:
  static constexpr uint32_t kClassKey = 0xc1cdc185;
  static constexpr uint32_t kReminderInterval = 0xc8888d5e;
  static constexpr uint32_t kCaptureLimit = 0x236bade2;
  static constexpr uint32_t kSingleCapture = 0x566273c8;
  static constexpr uint32_t kAlliedBaseGroups = 0xd979551d;
  static constexpr uint32_t kAxisBaseGroups = 0x78712ca7;
  // Texts.
  static constexpr uint32_t kTextReminderCarrying = 0x9d7fea50;
  static constexpr uint32_t kTextReminderFlagAway = 0x5ed714b1;
  static constexpr uint32_t kTextTakenFromBase = 0x7c857d53;
  static constexpr uint32_t kTextTakenElsewhere = 0x3f04e4ad;
  static constexpr uint32_t kTextTeam1FlagName = 0xc99a7300;
  static constexpr uint32_t kTextTeam2FlagName = 0x3e6dcefb;
  static constexpr uint32_t kTextTeam1Captured = 0x6f2a0a6b;
  static constexpr uint32_t kTextTeam2Captured = 0x3ce07718;
  // Narrator team messages, to the flag's team.
  static constexpr int kNarrateTaken = 3;
  static constexpr int kNarrateDropped = 4;
  static constexpr int kNarrateReturned = 8;

  explicit ObjectiveCTF(BSObject* object);
  ~ObjectiveCTF() override;

  // The HUD's frag counter is not drawn while a capture-the-flag objective with SingleCapture
  // exists.
  static bool IsSingleCapture() { return s_pSingleCapture != nullptr; }
  // 1 for team 1's flag (type 9), 2 for any other type.
  static ETeam GetFlagTeam(int powerupType);

  void BeginUpdate(float dt) override;
  bool CanPickupFlag(EPowerupType type, IAvatarContext* player) override;
  void PlayerWithFlagDied(IAvatarContext* player) override;
  void FlagPickedUp(EPowerupType type, IAvatarContext* player, CStaticObject* pickup, bool destroyPickup) override;
  virtual void OnFlagCaptured(ETeam team, IAvatarContext* player);
  virtual void OnFlagReturned(ETeam team, IAvatarContext* player);

  int GetCaptures(ETeam team) const { return m_captures[Slot(team)]; }
  bool IsFlagOnBase(ETeam team) const { return m_flagAtBase[Slot(team)]; }
  bool IsFlagCarried(ETeam team) const { return m_flagCarried[Slot(team)]; }
  IAvatarContext* GetWaitingCarrier(ETeam team) const { return m_waitingCarrier[Slot(team)]; }

  static const State s_state_Inactive, s_state_Ready;
  static const Transition s_transitions_Inactive[], s_transitions_Ready[];

 private:
  static int Slot(ETeam team) { return team == TEAM_2 ? 1 : 0; }
  static ETeam Other(ETeam team) { return team == TEAM_2 ? TEAM_1 : TEAM_2; }

  static void Action_Initialize(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnPlayerEnter(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnPlayerExit(Context& c, const IEvent& e, const Transition& t);

  void Initialize();
  // The base team of the zone, 0 when the trigger is in neither base group.
  ETeam ZoneTeam(const TriggerObject& zone) const;
  void BaseEntered(ETeam team, IAvatarContext* player);
  void BaseExited(ETeam team, IAvatarContext* player);
  void SetIsFlagOnBase(ETeam team, bool onBase) { m_flagAtBase[Slot(team)] = onBase; }
  void RemoveBaseIndication(ETeam team) { SendToGroup(ObjectiveKey::kDisable, m_baseGroup[Slot(team)]); }
  void OnFlagDropped(IAvatarContext* player);
  void SpawnFlag(ETeam team);
  void DumpFlag(ETeam team, const CVector3& position);

  CVector3 m_flagBase[2];
  bool m_hasFlagBase[2] = {false, false};
  float m_reminderClock = 0.0f;
  uint32_t m_baseGroup[2] = {0, 0};
  bool m_singleCapture = false;
  int32_t m_reminderInterval = 0;
  int32_t m_captures[2] = {0, 0};
  bool m_flagAtBase[2] = {true, true};
  bool m_flagCarried[2] = {false, false};  // by team: that team's flag is carried by an enemy
  IAvatarContext* m_waitingCarrier[2] = {nullptr, nullptr};

  static inline const ObjectiveCTF* s_pSingleCapture = nullptr;
};

// Create callback of "ObjectiveCTF". Always true.
bool CreateObjectiveCTF(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data);

// Keeps this file's class record in the program. Returns 1.
int ObjectiveCTF_ReferenceClass();
