#pragma once
// Fighting from cover: the tactic moves a soldier to the best free cover near its squad's micro
// objective and, once there, chooses one short action at the cover each time the soldier's action
// list runs empty (reload, move along the chain of covers, throw, fire, peek or stay down).

#include <cstdint>

#include "ai/aiaction.h"
#include "ai/runtimerig.h"
#include "ai/tactic_local.h"
#include "ai/timercontroller_local.h"

class GpsMemberController;

// Refreshes the line of sight to the target after a peek; ends after one run.
class CheckVisibilityTargetAction : public AIAction {
 public:
  static constexpr unsigned kType = 0x43565441;  // CVTA

  unsigned GetType() override { return kType; }
  void SetTarget(const TargetableObject* target) { m_target.Set(const_cast<TargetableObject*>(target)); }
  const TargetableObject* GetTarget() const { return m_target.Get(); }
  int Run(float frames, AI::IAIObject* agent) override;

 private:
  WeakPtr<TargetableObject> m_target;
};

class CoverPointTactic : public ITactic {
 public:
  enum SAFE_ACTION : int32_t { kTakeCover = 0, kMoveLeft = 1, kMoveRight = 2, kReload = 3 };
  enum CONTEXT_ACTION : int32_t { kPeek = 0, kFire = 1, kThrow = 2 };
  // The soldier's timers while it is in cover: since it last looked along the chain, of the current
  // firing spell, since a crouched side peek was last suppressed (seconds).
  static constexpr AI::TIMER_TACTIC_ID kTimerOwner = 3;
  static constexpr unsigned kNumTimers = 3;
  static constexpr unsigned kTimerSinceSearch = 0;
  static constexpr unsigned kTimerFiring = 1;
  static constexpr unsigned kTimerSincePeekSuppressed = 2;
  // Rig flags: look-out openings, with their protocol and weapon use context in the row table.
  static constexpr unsigned kFlagStandLeft = 0x400;
  static constexpr unsigned kFlagCrouchLeft = 0x1000;
  static constexpr unsigned kFlagLowCover = AI::RuntimeRig::kRigFlagLowCover;
  static constexpr unsigned kFlagStandRight = 0x10000;
  static constexpr unsigned kFlagCrouchRight = 0x40000;
  static constexpr unsigned kLookOutFlags =
      kFlagStandLeft | kFlagCrouchLeft | kFlagLowCover | kFlagStandRight | kFlagCrouchRight;
  // The crouched moves along the chain (their names are not carried).
  static constexpr unsigned kProtocolCrouchMoveLeft = 0xcb58c367;
  static constexpr unsigned kProtocolCrouchMoveRight = 0x1faa7769;

  static CoverPointTactic* GetInstance();
  int Eval(AI::IAIObject* agent) override;
  // Declines: cover is fought only at full detail.
  int EvalLowResolution(AI::IAIObject* /*agent*/) override { return 0; }

  // Heads for the best cover; declines when none qualifies.
  int InitiateEntry(SoldierAI* soldier);
  // The free (or own) useful cover nearest the soldier among the covers found around the centre.
  bool FindBestCoverPoint(SoldierAI* soldier, AI::CoverPoint& out, const CVector3& centre, float radius,
                          GpsMemberController* squad, AI::RuntimeRig::RigQuery::CACHE_USE cacheUse);
  bool IsCoverUseful(SoldierAI* soldier, AI::CoverPoint& cover, bool reloadCounts);
  // Queues exactly one choice at the cover; always accepts.
  int EvalUseCover(SoldierAI* soldier, AI::CoverPoint& cover);
  // Queues a move one cover along the chain towards a cover the target can be seen from.
  bool SearchTarget(SoldierAI* soldier, const TargetableObject* target);
  // The first cover along that side of the chain the soldier can look out from; null when the walk
  // meets a locked, unhooked, too distant or useless cover, or the chain's end.
  IRigInstance* SearchTarget(SoldierAI* soldier, const TargetableObject* target, IRigInstance* start, bool viaLeft);
  static bool CheckVisibilityRig(const IRigInstance* rig);
  // The look-out flags of the cover usable against the target: one stance, one side.
  unsigned FilterVisibilityFlags(SoldierAI* soldier, AI::CoverPoint& cover, const TargetableObject* target);
  void SafeAction(SoldierAI* soldier, SAFE_ACTION action, IRigInstance* rig, IRigInstance* neighbour);
  // False when the cover offers no opening for it (nothing queued).
  bool ContextSensitiveAction(SoldierAI* soldier, CONTEXT_ACTION action, IRigInstance* rig,
                              const TargetableObject* target);
  bool HasReloadWeapon(SoldierAI* soldier);
  bool HasFiredWeapon(SoldierAI* soldier, const TargetableObject* target);
  bool HasThrowWeapon(SoldierAI* soldier, const TargetableObject* target);
  bool HasPeeked(SoldierAI* soldier, const TargetableObject* target);
  void AddCheckVisibilityTargetAction(SoldierAI* soldier, const TargetableObject* target);

 private:
  CoverPointTactic() : ITactic("Tactic:CoverPointTactic") {}
};
