/*
 * Chooses whom an agent fights and keeps the state of that choice: the target, its last score, its
 * range class and how long ago it was seen. Update runs the clocks, and a search, full or low
 * resolution, goes ahead only once enough time has built up on them. A full search walks the
 * global target list, stores its winner through SetCurrentTarget, then tells the winner's own
 * targeting system, which may interrupt its agent and turn it on the searcher. The player's Update
 * walks the same list only to offer its owner to the systems it finds.
 */
#include "ai/targetingsystem.h"

#include <algorithm>

#include "ai/aiobject.h"
#include "ai/archetypemanager.h"
#include "ai/closecombattactic_local.h"
#include "ai/gpsmanager.h"
#include "ai/objectivecontroller_local.h"
#include "corelib/random.h"
#include "physics/physkitbase.h"

TargetingSystem::TargetingSystem() = default;

// The fake target goes with its members; the current target is let go first so nothing is
// asked of a system on its way out.
TargetingSystem::~TargetingSystem() { m_currentTarget.Reset(); }

// Reset has to come first: it puts both archetype times back to 1 s, which stands when there is no
// brain or archetype.
void TargetingSystem::Init(int team, float maxRange, TargetableObject* owner, AI::IAIObject* ai) {
  Reset();
  m_team = team;
  m_maxRange = maxRange;
  m_owner = owner;
  m_ai = ai;
  if (const Archetype* archetype = ai ? ai->GetArchetype() : nullptr) {
    m_aimSettleTime = archetype->m_aimSettleTime;
    m_sightResetTime = archetype->m_sightResetTime;
  }
}

// The time on target is left alone; with the current target now null, the next real target given
// to SetCurrentTarget zeroes it.
void TargetingSystem::Reset() {
  m_currentTarget.Reset();
  m_targetVisible = false;
  m_timeSinceVisible = 0.0f;
  m_targetScore = 0.0f;
  m_targetRange = kRangeFar;
  m_aimSettleTime = kDefaultArchetypeTime;
  m_sightResetTime = kDefaultArchetypeTime;
}

void TargetingSystem::Update(float dt) {
  m_timeSinceVisible += dt;
  m_timeOnTarget += dt;
  m_timeSinceCompute += dt;
  // With the default 1 s, a target hidden for 0.9 s keeps its settled aim; past 1 s the time is
  // held at 0 each frame until it is seen again.
  if (m_timeSinceVisible > m_sightResetTime) m_timeOnTarget = 0.0f;
}

void TargetingSystem::SetCurrentTarget(TargetableObject* t, float score, bool visible) {
  // Compared before Set, since afterwards the two would always match and the aim would never start
  // afresh.
  if (t != m_currentTarget.Get()) m_timeOnTarget = 0.0f;
  m_currentTarget.Set(t);
  m_targetScore = score;
  m_targetVisible = visible;
  m_timeSinceVisible = 0.0f;
  m_targetRange = ComputeTargetRange(t);
}

void TargetingSystem::RemoveTarget(TargetableObject* t) {
  if (!t || t != m_currentTarget.Get()) return;
  m_currentTarget.Reset();
  m_targetVisible = false;
  m_targetRange = kRangeFar;
  m_targetScore = 0.0f;
  m_timeSinceVisible = 0.0f;
}

// The limits belong to the nearer class: 3.5 is close, 4.2 and 5.0 are medium, 5.1 is far.
TargetingSystem::TargetRange TargetingSystem::ComputeTargetRange(const TargetableObject* t) const {
  if (!t || !m_owner) return kRangeFar;
  const float d = m_owner->GetDistance(*t);
  if (d > kMediumRange) return kRangeFar;
  return d > kCloseRange ? kRangeMedium : kRangeClose;
}

// t must not be null; CheckLineOfSight and TestTarget turn null away before this is reached.
bool TargetingSystem::IsVisionBlocked(const TargetableObject* t) const {
  CVector3 from(0.0f, 0.0f, 0.0f);
  if (m_ai)
    from = m_ai->GetVisionPoint();
  else if (m_owner)
    from = m_owner->GetVisualAimLocation(nullptr);
  const CVector3 to = t->GetVisualAimLocation(m_ai);
  return Physics::CheckVisionLineToEnvironment(from, to, m_ai ? m_ai->GetGameObject() : nullptr, nullptr, nullptr,
                                               kVisionCollisionId);
}

bool TargetingSystem::CheckLineOfSight(const TargetableObject* t) {
  if (!t) return false;
  const bool clear = !IsVisionBlocked(t);
  TargetableObject* current = m_currentTarget.Get();
  // Asking about another target only answers; the stored state describes the current target alone.
  // While that one is hidden, its score stays as last seen.
  if (t != current) return clear;
  m_targetVisible = clear;
  if (clear) {
    m_targetScore = current->EvaluateScore(m_owner);
    m_timeSinceVisible = 0.0f;
  }
  return m_targetVisible;
}

float TargetingSystem::TimeSinceLastVisible(const TargetableObject* t) const {
  return IsCurrentTarget(t) ? m_timeSinceVisible : kNeverSeen;
}

float TargetingSystem::PercentTimeOnTarget(const TargetableObject* t) const {
  if (!IsCurrentTarget(t)) return 1.0f;
  // Keeps the division below from a zero settle time; such an agent counts as settled at once.
  if (m_aimSettleTime <= 0.0f) return 1.0f;
  return std::min(m_timeOnTarget / m_aimSettleTime, 1.0f);
}

bool TargetingSystem::TestTarget(TargetableObject* t) {
  if (!t) return false;
  const int team = t->GetTargetTeam();
  if (team == TargetableObject::kTeamNeutral || team == m_team) return false;
  // Vehicles report a health of 0, so they drop out here.
  if (t->GetHealth() <= 0.0f) return false;
  if (!m_owner || m_owner->GetDistance(*t) > m_maxRange) return false;
  return DoesTargetGroupMatch(t);
}

bool TargetingSystem::DoesTargetGroupMatch(const TargetableObject* t) {
  const GpsMemberController* member = m_ai ? m_ai->GetSquadMemberController() : nullptr;
  const AI::ObjectiveController* objective = member ? member->GetObjectiveController() : nullptr;
  return !objective || objective->DoesTargetGroupMatch(t ? t->GetGroupList() : nullptr);
}

// The clock starts at a full period, so the first request searches; later requests in the same
// frame share that result.
TargetableObject* TargetingSystem::ComputeBestTarget() {
  if (m_timeSinceCompute >= kFramePeriod) ComputeBestTargetPrivate();
  return m_currentTarget.Get();
}

// The current target is tried first, then the list in order; a later candidate must score
// strictly more, so among equal scores the current target wins, then the earlier entry. The
// costly ray is cast last, only for a candidate that already beats the best.
TargetableObject* TargetingSystem::ComputeBestTargetPrivate() {
  // Whatever low resolution left, invented or real, gets no head start in this search.
  if (m_lowResolution) m_currentTarget.Reset();
  m_timeSinceCompute = 0.0f;
  m_lowResolution = false;
  TargetableObject* current = m_currentTarget.Get();
  const int k = TargetableObject::GetTargetIndex(current);
  TargetableObject* best = nullptr;
  // Starting from 0 with a strict comparison is what keeps out scores of 0 or less.
  float bestScore = 0.0f;
  auto consider = [&](TargetableObject* candidate) {
    if (!TestTarget(candidate)) return;
    const float score = candidate->EvaluateScore(m_owner);
    // If a visible target at distance 10 has scored 90, one at distance 12 scores 88 and is
    // dropped without a ray.
    if (score <= bestScore || IsVisionBlocked(candidate)) return;
    best = candidate;
    bestScore = score;
  };
  // An unlisted current target has index -1 and is not considered; the loop below then skips no
  // entry.
  if (current && k >= 0) consider(current);
  for (int i = 0; TargetableObject* candidate = TargetableObject::GetTarget(i); ++i)
    if (i != k) consider(candidate);
  if (best) {
    SetCurrentTarget(best, bestScore, true);
    NotifyTarget(best, bestScore);
  } else if (current) {
    // Nothing qualified, so the old target is kept but marked unseen. Its time since visible runs
    // on, and its range is renewed because either side may have moved.
    m_targetVisible = false;
    m_targetRange = ComputeTargetRange(current);
  }
  return m_currentTarget.Get();
}

TargetableObject* TargetingSystem::ComputeBestTargetLowRes() {
  if (m_timeSinceCompute < kFramePeriod) return m_currentTarget.Get();
  m_lowResolution = true;
  m_timeSinceCompute = 0.0f;
  // Reset and RemoveTarget also zero this clock, so for 5 s after them the answer can be no target
  // at all.
  if (m_timeSinceVisible <= kLowResKeepTime || !m_ai) return m_currentTarget.Get();
  const int team =
      m_ai->GetTeam() == TargetableObject::kTeamAllied ? TargetableObject::kTeamAxis : TargetableObject::kTeamAllied;
  CVector3 position;
  m_ai->GetStablePosition(position);
  const GpsMemberController* member = m_ai->GetSquadMemberController();
  const float threat = member ? member->GetThreatDirection() : 0.0f;
  // With a threat direction of 0 and no spread, an agent at (0, 0, 0) gets its target at (0, 5.5,
  // 1.2).
  CVector3 ahead(0.0f, kFakeTargetDistance, 0.0f);
  ahead.RotateAboutZ(threat + MathFunRandomReal(-kFakeTargetSpread, kFakeTargetSpread));
  position.Add(ahead);
  position.z += kFakeTargetHeight;
  m_fakeTarget.Init(position, team);
  // The same object is reused each time, so moving it while it is current does not restart the
  // time on target.
  SetCurrentTarget(&m_fakeTarget, 0.0f, true);
  return m_currentTarget.Get();
}

void TargetingSystem::NotifyTarget(TargetableObject* t, float score) {
  if (TargetingSystem* other = t ? t->GetTargetingSystem() : nullptr)
    other->CheckForInterrupt(m_owner, score, ComputeTargetRange(t));
}

// Only a closer range class interrupts, never close combat, and only an attacker the squad's
// objective lets the agent fight.
void TargetingSystem::CheckForInterrupt(TargetableObject* attacker, float score, TargetRange range) {
  if (range == kRangeFar || !m_ai) return;
  // An agent holding a medium target ignores another medium attacker but yields to a close one;
  // without a target, either will do.
  if (m_currentTarget.Get() && m_targetRange <= range) return;
  if (m_ai->GetCurrentTactic() == CloseCombatTactic::GetInstance()) return;
  if (!DoesTargetGroupMatch(attacker)) return;
  m_ai->InterruptAI();
  // Set after the interrupt, so the attacker is the target whatever the interrupt did to the old
  // one. No ray is cast here; a later search or CheckLineOfSight renews the visible flag.
  SetCurrentTarget(attacker, score, true);
}

// ---- the player ----

bool TargetingSystemPlayer::TestTarget(TargetableObject* t) {
  return t && t->GetTargetTeam() != m_team && m_owner && m_owner->GetDistance(*t) <= m_maxRange;
}

// The base Update is not virtual, so this runs only when called on the player type, and the base
// clocks do not advance here. The 5 m range equals the medium limit, so offers are close or
// medium, never the far class that CheckForInterrupt ignores.
void TargetingSystemPlayer::Update(float /*dt*/) {
  for (int i = 0; TargetableObject* t = TargetableObject::GetTarget(i); ++i) {
    TargetingSystem* targeting = t->GetTargetingSystem();
    if (!targeting || !TargetingSystemPlayer::TestTarget(t)) continue;
    targeting->CheckForInterrupt(m_owner, t->EvaluateScore(m_owner), ComputeTargetRange(t));
  }
}

CVector3 TargetingSystemPlayer::GetVisionPoint() const {
  return m_owner ? m_owner->GetVisualAimLocation(nullptr) : CVector3(0.0f, 0.0f, 0.0f);
}
