#pragma once
// Deathmatch (objective type 1) and team deathmatch (type 2): kills score through the game
// settings; the objective only ends the round when a player's or a team's score reaches the
// settings' score limit. A limit of -1 (none given) never ends the round: the time limit does.

#include <cstdint>

#include "gamescripts/objectivebase.h"

class ObjectiveDeathmatch : public ObjectiveBaseClass {
 public:
  static constexpr uint32_t kClassKey = 0x2a5e9d83;
  static constexpr int kObjectiveType = 1;

  explicit ObjectiveDeathmatch(BSObject* object);
  void BeginUpdate(float dt) override;
  bool IsRoundOver() const { return m_roundOver; }

  static const State s_state_Inactive, s_state_Active;
  static const Transition s_transitions_Inactive[], s_transitions_Active[];

 private:
  static void Action_Initialize(Context&, const IEvent&, const Transition&) {}
  static void Action_LevelStart(Context&, const IEvent&, const Transition&) {}

  bool m_roundOver = false;
};

class ObjectiveTeamDeathmatch : public ObjectiveBaseClass {
 public:
  static constexpr uint32_t kClassKey = 0xf6ac2d55;
  static constexpr int kObjectiveType = 2;

  explicit ObjectiveTeamDeathmatch(BSObject* object);
  void BeginUpdate(float dt) override;
  bool IsRoundOver() const { return m_roundOver; }

 private:
  bool m_roundOver = false;
};

// Whether a score ends a round of these two modes: never without a limit (-1).
bool IsAtDeathmatchLimit(int score, int limit);

bool CreateObjectiveDeathmatch(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data);
bool CreateObjectiveTeamDeathmatch(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data);

// Keeps this file's class records in the program. Returns 2.
int ObjectiveDeathmatch_ReferenceClasses();
