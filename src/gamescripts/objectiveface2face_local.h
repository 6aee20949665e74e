#pragma once
// Face-to-face (objective type 3): each team attacks the other's bomb site; the sites do the
// work, and at time-out the objective names the winner from the planted bombs. The air-strike
// mode (type 12) only announces itself: its bomb sites show one air-strike timer each.

#include <cstdint>

#include "gamescripts/objectivebase.h"

class BombSiteStateMachine;

class ObjectiveFace2Face : public ObjectiveBaseClass {
 public:
  static constexpr uint32_t kClassKey = 0x22055f28;
  static constexpr int kObjectiveType = 3;

  // The objective in play, and the sites attacked by team 1 and by team 2 (they file
  // themselves when they are made); null when there is none.
  static ObjectiveFace2Face* m_pInstance;
  static BombSiteStateMachine* m_pAlliedBombSite;
  static BombSiteStateMachine* m_pAxisBombSite;

  explicit ObjectiveFace2Face(BSObject* object);
  ~ObjectiveFace2Face() override;
  void BeginUpdate(float dt) override;

  // At time-out: the team whose planted bomb has the least fuse left (team 2 on equal times),
  // whose site explodes; 0 when no bomb is planted.
  static ETeam GetWinningTeam();

  static const State s_state_Inactive, s_state_Ready;
  static const Transition s_transitions_Inactive[], s_transitions_Ready[];

 private:
  static void Action_Initialize(Context&, const IEvent&, const Transition&) {}
  static void Action_LevelStart(Context&, const IEvent&, const Transition&) {}
  static void Action_OnPlayerEnter(Context&, const IEvent&, const Transition&) {}
};

class ObjectiveBES : public ObjectiveBaseClass {
 public:
  static constexpr uint32_t kClassKey = 0xfe0b6c49;
  static constexpr int kObjectiveType = 12;

  explicit ObjectiveBES(BSObject* object);
  void BeginUpdate(float dt) override;
};

bool CreateObjectiveFace2Face(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data);
bool CreateObjectiveBES(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data);

// Keeps this file's class records in the program. Returns 2.
int ObjectiveFace2Face_ReferenceClasses();
