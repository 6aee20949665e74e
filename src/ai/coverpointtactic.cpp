/*
 * Fights from cover, one queued choice at a time. A soldier without a cover rig is sent to the
 * nearest useful cover; one in a useful cover reloads, shifts along the chain, throws, fires,
 * peeks or stays down; one whose cover no longer serves tries the chain first and then a fresh
 * search. Openings come from the rig's flags, narrowed to one stance and one side before an action
 * is picked. What must last between calls sits in the soldier's three timers, which InitiateEntry
 * sets up and the later choices read and reset.
 */
#include "ai/coverpointtactic_local.h"

#include <cmath>

#include "ai/aiactionlist.h"
#include "ai/gpsmanager.h"
#include "ai/soldierai.h"
#include "ai/targetingsystem.h"
#include "ai/weaponcontroller.h"
#include "corelib/crc32.h"
#include "corelib/random.h"
#include "gfxlib/profile.h"

namespace {

using AI::RuntimeRig::IRigInstance;

constexpr float kCoverSearchAfter = 15.0f;     // the chain is looked along at most this often
constexpr float kCoverFiringSpell = 5.0f;      // longest firing spell
constexpr float kCoverOverTheTopOnly = 2.0f;   // after arriving, a throw or a reload in low cover
constexpr float kCoverPeekProbability = 0.8f;  // of a peek at a target unseen for a while
constexpr float kCoverPeekUnseenFor = 2.0f;
// Just above kCoverSearchAfter (16 against 15), so a newly arrived soldier that has not seen its
// target lately may search the chain at once instead of waiting out the interval.
constexpr float kCoverEntrySearchTimer = 16.0f;
// With a radius of 10, a cover may cost a walk of up to 15.
constexpr float kCoverPathDistanceFactor = 1.5f;
constexpr uint32_t kCoverQueryMaximum = 256;
// Bounds a walk along a chain of covers, in case level data closes it into a ring.
constexpr int kCoverMaxChainWalk = 256;

constexpr unsigned kCoverVisibilityMask = 0x3ffc00;
constexpr unsigned kCoverCrouchedOptions = 0x43000;
constexpr unsigned kCoverStandingOptions = 0x10400;
constexpr unsigned kCoverLeftOptions = 0x1400;
constexpr unsigned kCoverRightOptions = 0x50000;
// Both keep masks hold 0x2000, so that bit survives whichever side is chosen.
constexpr unsigned kCoverKeepLeft = 0x3400;
constexpr unsigned kCoverKeepRight = 0x52000;

// The openings of a cover in the order they are preferred, with the peek and weapon posture of each.
struct CoverLookOut {
  unsigned flag;
  const char* peekProtocol;
  WeaponController::WEAPON_USE_CONTEXT useContext;
};
// The first row whose flag is set wins, so looking over the top is used only when no side opening
// is left. Changing the order changes how soldiers fight.
constexpr CoverLookOut kCoverLookOuts[] = {
    {CoverPointTactic::kFlagCrouchLeft, "CROUCH-PEEK-LEFT", 2},
    {CoverPointTactic::kFlagCrouchRight, "CROUCH-PEEK-RIGHT", 3},
    {CoverPointTactic::kFlagStandLeft, "STAND-PEEK-LEFT", 5},
    {CoverPointTactic::kFlagStandRight, "STAND-PEEK-RIGHT", 6},
    {CoverPointTactic::kFlagLowCover, "CROUCH-PEEK-OVER", 4},
};

// `at` plus (x, y, 0) turned about z by the angle.
CVector3 CoverOffset(const CVector3& at, float x, float y, float angle) {
  CVector3 by(x, y, 0.0f);
  by.RotateAboutZ(angle);
  by.Add(at);
  return by;
}

uint32_t CoverProtocol(const char* name) { return Qel::CRC32::CalcIString(name); }

float CoverTimer(SoldierAI* soldier, unsigned i) { return soldier->GetTimerController()->GetTimer(i); }
void CoverResetTimer(SoldierAI* soldier, unsigned i) { soldier->GetTimerController()->ResetTimer(i); }

}  // namespace

int CheckVisibilityTargetAction::Run(float /*frames*/, AI::IAIObject* agent) {
  QPROFILE("CheckTargetVisibility");
  const TargetableObject* target = m_target.Get();
  TargetingSystem* targeting = agent ? agent->Targeting() : nullptr;
  // The soldier may have switched targets since the peek was queued; only the target that is still
  // current gets its line of sight refreshed.
  if (target && targeting && targeting->IsCurrentTarget(target)) targeting->CheckLineOfSight(target);
  return 0;
}

// One instance serves every soldier, so anything that belongs to a single soldier must go into its
// timers, not into members.
CoverPointTactic* CoverPointTactic::GetInstance() {
  static CoverPointTactic* s_pInstance = new CoverPointTactic;
  return s_pInstance;
}

int CoverPointTactic::Eval(AI::IAIObject* agent) {
  QPROFILE("CoverPoint");
  SoldierAI* soldier = agent ? agent->AsSoldierAI() : nullptr;
  if (!soldier) return 0;
  IRigInstance* rig = soldier->GetRigController()->GetRig();
  if (!rig || !(rig->GetFlags() & AI::RuntimeRig::kProtocolFlagCover)) return InitiateEntry(soldier);
  AI::CoverPoint cover(rig);
  // Passing true lets a soldier with a low clip finish its reload here even when the squad's
  // objective has moved out of range.
  if (IsCoverUseful(soldier, cover, true)) return EvalUseCover(soldier, cover);
  // A step along the chain is preferred to a fresh search. No new target is computed for it; the
  // last one computed will do.
  if (SearchTarget(soldier, soldier->Targeting()->GetLastComputedTarget())) return 1;
  return InitiateEntry(soldier);
}

int CoverPointTactic::InitiateEntry(SoldierAI* soldier) {
  GpsMemberController* squad = soldier->GetSquadMemberController();
  if (!squad) return 0;
  AI::CoverPoint cover;
  if (!FindBestCoverPoint(soldier, cover, squad->GetMicroObjective(), squad->GetProperty(0), squad, 1)) return 0;
  IRigInstance* rig = cover.GetRig();
  // FindBestCoverPoint skips rigs locked by others, so a lock found here is the soldier's own.
  if (rig->GetLockedBy()) soldier->GetRigController()->ActionSetRig(nullptr, false);
  // The tactic holds to its choice even when no walk could be queued this time.
  MoveToRig(soldier, rig, GetMaxTravelSpeed(soldier), true, squad->GetProperty(2), HUGE_VALF, false, nullptr);
  AI::TimerController& timers = *soldier->GetTimerController();
  timers.TrackTimers(kTimerOwner, kNumTimers);
  timers.SetTimer(kTimerSinceSearch, kCoverEntrySearchTimer);
  timers.ResetTimer(kTimerFiring);
  timers.ResetTimer(kTimerSincePeekSuppressed);
  return 1;
}

// The centre and radius bound the search, but the winner is the cover nearest the soldier, not the
// centre. On equal distances the earlier result stays. When nothing qualifies, the output cover is
// left untouched.
bool CoverPointTactic::FindBestCoverPoint(SoldierAI* soldier, AI::CoverPoint& out, const CVector3& centre, float radius,
                                          GpsMemberController* /*squad*/,
                                          AI::RuntimeRig::RigQuery::CACHE_USE cacheUse) {
  AI::RuntimeRig::RigQuery query;
  query.position = centre;
  query.radius = radius;
  query.maximumPathDistance = radius * kCoverPathDistanceFactor;
  query.type = AI::RuntimeRig::kRigTypeCover;
  query.maximum = kCoverQueryMaximum;
  query.cacheUse = cacheUse;
  AI::RuntimeRig::RigManager::GetSingleton().RunQuery(query);

  const AI::RuntimeRig::RigController* own = soldier->GetRigController();
  const CVector3& at = soldier->GetPosition();
  IRigInstance* best = nullptr;
  float bestDistance = 0.0f;
  for (uint32_t i = 0; i < query.count; ++i) {
    IRigInstance* rig = query.results[i];
    // A cacheable query answers for every type.
    if (!rig || rig->GetType() != AI::RuntimeRig::kRigTypeCover) continue;
    if (rig->GetLockedBy() && rig->GetLockedBy() != own) continue;
    if (!AI::CoverPoint(rig).IsUseful(soldier)) continue;
    const float distance = rig->GetPosition().DistanceSquaredXY(at);
    if (!best || distance < bestDistance) {
      best = rig;
      bestDistance = distance;
    }
  }
  if (!best) return false;
  out.Init(best);
  return true;
}

// The cover's own test must pass in each case; a low clip only waives the distance to the
// objective. Without a squad there is no objective to measure from, so only the reload case can
// succeed.
bool CoverPointTactic::IsCoverUseful(SoldierAI* soldier, AI::CoverPoint& cover, bool reloadCounts) {
  if (!cover.IsUseful(soldier)) return false;
  if (reloadCounts && soldier->WeaponSystem()->WeaponQuery(WeaponController::QUERY_CLIP_LOW)) return true;
  const GpsMemberController* squad = soldier->GetSquadMemberController();
  return squad &&
         cover.GetRig()->GetPosition().DistanceSquaredXY(squad->GetMicroObjective()) <= squad->GetPropertySquared(0);
}

// The order is the priority: the first choice that queues something ends the call. Reloading comes
// before the target is computed, because it needs none. The closing kTakeCover has no condition,
// so the soldier is given something to do even when all else is refused.
int CoverPointTactic::EvalUseCover(SoldierAI* soldier, AI::CoverPoint& cover) {
  IRigInstance* rig = cover.GetRig();
  if (HasReloadWeapon(soldier)) return 1;
  const TargetableObject* target = soldier->Targeting()->ComputeBestTarget();
  if (SinceLastSeen(soldier, target) > kRecentlySeen && CoverTimer(soldier, kTimerSinceSearch) > kCoverSearchAfter &&
      SearchTarget(soldier, target))
    return 1;
  if (HasThrowWeapon(soldier, target)) return 1;
  if (HasFiredWeapon(soldier, target)) return 1;
  // About one draw in five rules out the peek, so a soldier with an unseen target sometimes just
  // stays down.
  if (MathFunRandomReal(0.0f, 1.0f) <= kCoverPeekProbability && SinceLastSeen(soldier, target) > kCoverPeekUnseenFor &&
      HasPeeked(soldier, target))
    return 1;
  SafeAction(soldier, kTakeCover, rig, nullptr);
  return 1;
}

// Reloads on a low clip, whereas the open-ground version waits for an empty one. The reset gives
// the soldier a full firing spell afterwards.
bool CoverPointTactic::HasReloadWeapon(SoldierAI* soldier) {
  if (!soldier->WeaponSystem()->WeaponQuery(WeaponController::QUERY_CLIP_LOW)) return false;
  SafeAction(soldier, kReload, soldier->GetRigController()->GetRig(), nullptr);
  CoverResetTimer(soldier, kTimerFiring);
  return true;
}

bool CoverPointTactic::HasThrowWeapon(SoldierAI* soldier, const TargetableObject* target) {
  IRigInstance* rig = soldier->GetRigController()->GetRig();
  if (!target || !soldier->WeaponSystem()->WeaponQuery(WeaponController::QUERY_USE_SECONDARY_WEAPON) ||
      !RecentlySeen(soldier, target) || !CheckVisibilityRig(rig))
    return false;
  // The reset must follow this call, which reads kTimerFiring itself: resetting first would force
  // each throw from low cover over the top. The result is not needed, as CheckVisibilityRig has
  // already found an opening.
  ContextSensitiveAction(soldier, kThrow, rig, target);
  CoverResetTimer(soldier, kTimerFiring);
  return true;
}

// A spell runs while kTimerFiring is below 5 seconds. A call at 4.9 can still fire; one at 5.1 is
// refused and resets the timer, so the soldier does something else once and may fire again on the
// next call.
bool CoverPointTactic::HasFiredWeapon(SoldierAI* soldier, const TargetableObject* target) {
  IRigInstance* rig = soldier->GetRigController()->GetRig();
  const bool fires = target && soldier->WeaponSystem()->WeaponQuery(WeaponController::QUERY_CLIP_NOT_EMPTY) &&
                     RecentlySeen(soldier, target) && CoverTimer(soldier, kTimerFiring) < kCoverFiringSpell &&
                     CheckVisibilityRig(rig) && soldier->Targeting()->IsCurrentTargetVisible();
  // A refused shot ends the firing spell: the next spell gets its full time again.
  if (!fires) {
    CoverResetTimer(soldier, kTimerFiring);
    return false;
  }
  ContextSensitiveAction(soldier, kFire, rig, target);
  return true;
}

// EvalUseCover gets here only after HasFiredWeapon has refused and reset kTimerFiring, so a peek
// from low cover goes over the top.
bool CoverPointTactic::HasPeeked(SoldierAI* soldier, const TargetableObject* target) {
  IRigInstance* rig = soldier->GetRigController()->GetRig();
  if (!CheckVisibilityRig(rig)) return false;
  return ContextSensitiveAction(soldier, kPeek, rig, target);
}

bool CoverPointTactic::SearchTarget(SoldierAI* soldier, const TargetableObject* target) {
  // Reset before the outcome is known, so a failed search also holds off the next one from
  // EvalUseCover. Eval does not look at this timer.
  CoverResetTimer(soldier, kTimerSinceSearch);
  IRigInstance* rig = soldier->GetRigController()->GetRig();
  if (!rig) return false;
  IRigInstance* leftNeighbour = rig->GetNeighbor(IRigInstance::kNeighborLeft);
  IRigInstance* rightNeighbour = rig->GetNeighbor(IRigInstance::kNeighborRight);
  const IRigInstance* left = SearchTarget(soldier, target, leftNeighbour, true);
  const IRigInstance* right = SearchTarget(soldier, target, rightNeighbour, false);
  if (!left && !right) return false;
  // The neighbour on the chosen side cannot be null below, since the walk that found a cover
  // started from it.
  bool viaLeft = left && !right;
  if (left && right) {
    CVector3 reference;
    if (target) {
      reference = target->GetVisualAimLocation(soldier);
    } else {
      const GpsMemberController* squad = soldier->GetSquadMemberController();
      // With no target, a point 10 units off in the threat direction stands in for one.
      reference = CoverOffset(soldier->GetPosition(), 0.0f, 10.0f, squad ? squad->GetThreatDirection() : 0.0f);
    }
    // On equal distances the right side wins.
    viaLeft = left->GetPosition().DistanceSquaredXY(reference) < right->GetPosition().DistanceSquaredXY(reference);
  }
  // One cover at a time, even when the cover found lies further along.
  if (viaLeft)
    SafeAction(soldier, kMoveLeft, rig, leftNeighbour);
  else
    SafeAction(soldier, kMoveRight, rig, rightNeighbour);
  CoverResetTimer(soldier, kTimerFiring);
  return true;
}

IRigInstance* CoverPointTactic::SearchTarget(SoldierAI* soldier, const TargetableObject* /*target*/,
                                             IRigInstance* start, bool viaLeft) {
  const GpsMemberController* squad = soldier->GetSquadMemberController();
  if (!squad) return nullptr;
  const IRigInstance::Neighbor side = viaLeft ? IRigInstance::kNeighborLeft : IRigInstance::kNeighborRight;
  IRigInstance* rig = start;
  for (int step = 0; rig && step < kCoverMaxChainWalk; ++step, rig = rig->GetNeighbor(side)) {
    // The soldier moves through the chain cover by cover, so each one on the way must be usable,
    // not just the last. Any failure ends this side instead of skipping the cover.
    if (rig->GetLockedBy() || !(rig->GetFlags() & AI::RuntimeRig::kRigFlagHooked)) return nullptr;
    if (rig->GetPosition().DistanceSquaredXY(squad->GetMicroObjective()) > squad->GetPropertySquared(0)) return nullptr;
    if (!AI::CoverPoint(rig).IsUseful(soldier)) return nullptr;
    if (CheckVisibilityRig(rig)) return rig;
  }
  return nullptr;
}

bool CoverPointTactic::CheckVisibilityRig(const IRigInstance* rig) { return rig && (rig->GetFlags() & kLookOutFlags); }

// Narrows by stance, then by side. Without the low-cover flag, 0x11400 (both standing sides and
// crouched left) becomes 0x10400; with the target nearer the left, 0x3400 leaves 0x400, standing
// left.
unsigned CoverPointTactic::FilterVisibilityFlags(SoldierAI* soldier, AI::CoverPoint& cover,
                                                 const TargetableObject* target) {
  const IRigInstance* rig = cover.GetRig();
  if (!rig) return 0;
  unsigned v = rig->GetFlags() & kCoverVisibilityMask;
  const unsigned stance = (v & kFlagLowCover) ? kCoverCrouchedOptions : kCoverStandingOptions;
  // Applied only if something remains: a cover without the low-cover flag whose one opening is
  // 0x1000 keeps it.
  if (v & stance) v &= stance;
  if (!(v & kCoverLeftOptions) || !(v & kCoverRightOptions)) return v;
  bool keepLeft;
  if (target) {
    // The quarter turn puts the two test points one unit to either side of the cover; at
    // orientation 0 they differ only in x. Equal distances keep the right side.
    const float yaw = rig->GetOrientation() + 1.5707964f;
    const CVector3 at = rig->GetPosition();
    const CVector3 leftPoint = CoverOffset(at, 0.0f, 1.0f, yaw);
    const CVector3 rightPoint = CoverOffset(at, 0.0f, -1.0f, yaw);
    const CVector3 aim = target->GetVisualAimLocation(soldier);
    keepLeft = aim.DistanceSquaredXY(leftPoint) < aim.DistanceSquaredXY(rightPoint);
  } else {
    keepLeft = (MathFunRandomUI32Raw() & 1) == 0;
  }
  return v & (keepLeft ? kCoverKeepLeft : kCoverKeepRight);
}

// In low cover with a crouched left opening, a timer of 1 second leaves only the look over the
// top; at 3 seconds the crouched left row comes first and wins.
bool CoverPointTactic::ContextSensitiveAction(SoldierAI* soldier, CONTEXT_ACTION action, IRigInstance* rig,
                                              const TargetableObject* target) {
  AI::CoverPoint cover(rig);
  unsigned v = FilterVisibilityFlags(soldier, cover, target);
  // A soldier that has just come up in low cover only looks over the top.
  if ((v & kFlagLowCover) && CoverTimer(soldier, kTimerFiring) < kCoverOverTheTopOnly) {
    v &= ~(kFlagCrouchLeft | kFlagCrouchRight);
    CoverResetTimer(soldier, kTimerSincePeekSuppressed);
  }
  for (const CoverLookOut& row : kCoverLookOuts) {
    if (!(v & row.flag)) continue;
    WeaponController& weapons = *soldier->WeaponSystem();
    switch (action) {
      case kPeek:
        AddStationaryAction(soldier, rig, CoverProtocol(row.peekProtocol), nullptr, kNoVoiceCall);
        // Queued behind the peek, so that sight is tested once the soldier has looked out.
        AddCheckVisibilityTargetAction(soldier, target);
        break;
      case kFire:
        weapons.AddStationaryFireAction(row.useContext, target, rig);
        break;
      case kThrow:
        weapons.AddStationaryThrowAction(row.useContext, target, rig);
        break;
    }
    return true;
  }
  return false;
}

void CoverPointTactic::SafeAction(SoldierAI* soldier, SAFE_ACTION action, IRigInstance* rig, IRigInstance* neighbour) {
  // A move takes its stance from the cover it leads to, and is queued at that rig, not at the one
  // being left.
  const IRigInstance* stanceRig = neighbour ? neighbour : rig;
  const bool low = stanceRig && (stanceRig->GetFlags() & kFlagLowCover);
  switch (action) {
    case kTakeCover:
      AddStationaryAction(soldier, rig, CoverProtocol(low ? "CROUCH" : "STAND"), nullptr, kNoVoiceCall);
      break;
    case kMoveLeft:
      AddStationaryAction(soldier, neighbour, low ? kProtocolCrouchMoveLeft : CoverProtocol("STAND-MOVE-LEFT"), nullptr,
                          kNoVoiceCall);
      break;
    case kMoveRight:
      AddStationaryAction(soldier, neighbour, low ? kProtocolCrouchMoveRight : CoverProtocol("STAND-MOVE-RIGHT"),
                          nullptr, kNoVoiceCall);
      break;
    case kReload:
      // These are the use contexts of the left-hand crouched and standing rows in kCoverLookOuts,
      // used whichever sides the cover opens to.
      soldier->WeaponSystem()->AddStationaryReloadAction(low ? 2 : 5, rig);
      break;
  }
}

void CoverPointTactic::AddCheckVisibilityTargetAction(SoldierAI* soldier, const TargetableObject* target) {
  auto* action = new CheckVisibilityTargetAction;
  action->SetTarget(target);
  soldier->Actions()->AddAction(action);
}
