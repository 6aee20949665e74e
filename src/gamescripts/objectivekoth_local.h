#pragma once
// King of the hill (objective type 10): one hill zone. Without teams the single living player
// on it is the king; in a team game the only team on it owns it. The king, or the owning team
// through its holder, scores a point each interval; the first to the score limit wins.

#include <cstdint>

#include "gamescripts/objectivebase.h"

class CObjectiveKOTH : public ObjectiveBaseClass {
 public:
  static constexpr uint32_t kClassKey = 0x9a2588ec;
  static constexpr uint32_t kPointInterval = 0xc032d856;  // whole seconds
  static constexpr int kMaxPlayers = 4;
  static constexpr int kOnHillIcon = int(0x9c75cc40);
  static constexpr uint32_t kHillMessageNeutral = 0x22f713ec;  // "HillNeutral"
  static constexpr uint32_t kHillBead = 0x0c88c693;
  static constexpr int kBeadKindNeutral = 7;
  static constexpr float kBeadFlashSeconds = 3.0f;
  static constexpr float kBeadFlashPeriod = 0.5f;
  static constexpr CColor kBeadFlashColour = {255, 255, 255, 255};
  static constexpr int kSoundHillTaken = 0x0ada474f;
  static constexpr int kSoundHillLost = 0x56a2ead3;
  static constexpr int kNarrateNewKing = 9;  // player message
  static constexpr int kNarrateTeamTakesHill = 12;

  explicit CObjectiveKOTH(BSObject* object);

  void BeginUpdate(float dt) override;
  // The player joins or leaves his slot on the hill; a player index outside 0-3 is ignored.
  void TrigEntered(IAvatarContext* player);
  void TrigExit(IAvatarContext* player);
  void UpdatePlayerCounts();

  IAvatarContext* GetHolder() const { return m_holder; }
  // -1 none, 0 team 1, 1 team 2.
  int GetOwningTeamIndex() const { return m_owningTeam; }
  float GetPointClock() const { return m_pointClock; }

  static const State s_state_Ready;
  static const Transition s_transitions_Ready[];

 private:
  static void Action_Initialize(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnPlayerEnter(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnPlayerExit(Context& c, const IEvent& e, const Transition& t);

  void Initialize();
  void CountWithoutTeams();
  void CountTeams();
  void TakeHill(int teamIndex);
  static void SetOnHillIcon(IAvatarContext* player, bool shown);

  IAvatarContext* m_players[kMaxPlayers] = {};
  int32_t m_pointInterval = 0;
  uint32_t m_hillGroup = 0;
  IAvatarContext* m_holder = nullptr;
  int32_t m_owningTeam = -1;
  float m_pointClock = 0.0f;
};

// Create callback of "ObjectiveKOTH". Always true.
bool CreateObjectiveKOTH(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data);

// Keeps this file's class record in the program. Returns 1.
int CObjectiveKOTH_ReferenceClass();
