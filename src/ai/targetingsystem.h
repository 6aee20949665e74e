#pragma once
// An agent's choice of target out of the global target list, and what its tactics and fire
// control need to know about that target (seen or not, for how long, its score and range class).
// A candidate is taken by team, health, distance, target groups and a clear line from the
// agent's eyes to it; there is no hearing and no field of view. An agent that picks another
// agent tells that agent's targeting system, which may drop what it does and turn on the
// attacker. All times are seconds.

#include <cstdint>

#include "ai/targetableobject.h"
#include "physics/collisionid.h"
#include "scene/weakptr.h"

namespace AI {
class IAIObject;
}

class TargetingSystem {
 public:
  // The range class of a target, by the distance between the two ground locations.
  enum TargetRange : int32_t { kRangeClose = 0, kRangeMedium = 1, kRangeFar = 2 };
  static constexpr float kCloseRange = 3.5f;
  static constexpr float kMediumRange = 5.0f;
  // At most one computation in this period, however many tactics ask.
  static constexpr float kFramePeriod = 0.016683351f;
  // Low resolution keeps a target seen this long ago or less.
  static constexpr float kLowResKeepTime = 5.0f;
  // The invented target of low resolution: this far along the squad's threat direction, turned
  // by up to the spread either way, and this high above the agent's stable position.
  static constexpr float kFakeTargetDistance = 5.5f;
  static constexpr float kFakeTargetSpread = 0.0872665f;
  static constexpr float kFakeTargetHeight = 1.2f;
  static constexpr float kDefaultArchetypeTime = 1.0f;
  // What a query about anything but the current target answers.
  static constexpr float kNeverSeen = 9999.0f;
  // The collision filter of the line of sight.
  static constexpr EClsnId kVisionCollisionId = EClsnId(0x4001);
  static constexpr int kTeamUnset = -1;

  TargetingSystem();
  TargetingSystem(const TargetingSystem&) = delete;
  TargetingSystem& operator=(const TargetingSystem&) = delete;
  virtual ~TargetingSystem();

  // Reset, then the agent's team, range and targetable; the brain's archetype gives the
  // aim-settle and sight-reset times.
  void Init(int team, float maxRange, TargetableObject* owner, AI::IAIObject* ai);
  // Clears the current target and sets both archetype times to 1 s; team, range, owner and
  // brain stay.
  void Reset();
  // Once a frame from the brain: the clocks run, and a target out of sight longer than the
  // sight-reset time starts its time on target again.
  void Update(float dt);

  // The full search when a frame period has passed since the last one; the current target.
  TargetableObject* ComputeBestTarget();
  // Keeps a target seen 5 s ago or less, otherwise invents one ahead along the squad's threat
  // direction; the next full search drops what this chose.
  TargetableObject* ComputeBestTargetLowRes();
  // The current target, without computing.
  TargetableObject* GetLastComputedTarget() const { return m_currentTarget.Get(); }
  // The time on target restarts only when t differs from the current target.
  void SetCurrentTarget(TargetableObject* t, float score, bool visible);
  // An attacker at that range class has chosen this agent.
  virtual void CheckForInterrupt(TargetableObject* attacker, float score, TargetRange range);
  // Lets go of t when it is the current target; otherwise nothing.
  void RemoveTarget(TargetableObject* t);
  // True for null when there is no current target.
  bool IsCurrentTarget(const TargetableObject* t) const { return t == m_currentTarget.Get(); }
  bool IsCurrentTargetVisible() const { return m_currentTarget.Get() && m_targetVisible; }
  // For the current target this also refreshes its visible flag, and its score while seen.
  bool CheckLineOfSight(const TargetableObject* t);
  // kNeverSeen for anything but the current target.
  float TimeSinceLastVisible(const TargetableObject* t) const;
  // Time on target over the aim-settle time, at most 1; 1 for anything but the current target.
  float PercentTimeOnTarget(const TargetableObject* t) const;
  virtual bool TestTarget(TargetableObject* t);
  // Whether the objective of the agent's squad accepts t's groups (yes without one).
  virtual bool DoesTargetGroupMatch(const TargetableObject* t);
  TargetRange ComputeTargetRange(const TargetableObject* t) const;
  // Tells t's own targeting system, when it has one, that this agent chose it.
  void NotifyTarget(TargetableObject* t, float score);

  float GetTargetScore() const { return m_targetScore; }
  TargetRange GetTargetRange() const { return m_targetRange; }
  int GetTeam() const { return m_team; }
  float GetMaxRange() const { return m_maxRange; }
  TargetableObject* GetOwner() const { return m_owner; }
  AI::IAIObject* GetAI() const { return m_ai; }
  float GetAimSettleTime() const { return m_aimSettleTime; }
  float GetSightResetTime() const { return m_sightResetTime; }
  bool IsLowResolution() const { return m_lowResolution; }

 protected:
  // Whether the line from the agent's eyes to t's visual aim point is blocked.
  bool IsVisionBlocked(const TargetableObject* t) const;
  TargetableObject* ComputeBestTargetPrivate();

  TargetableObject* m_owner = nullptr;
  AI::IAIObject* m_ai = nullptr;
  WeakPtr<TargetableObject> m_currentTarget;
  bool m_targetVisible = false;
  float m_timeSinceVisible = 0.0f;
  float m_timeOnTarget = 0.0f;
  float m_targetScore = 0.0f;
  TargetRange m_targetRange = kRangeFar;
  TargetableFakeObject m_fakeTarget;
  int m_team = kTeamUnset;
  float m_maxRange = 0.0f;
  float m_timeSinceCompute = kFramePeriod;
  float m_aimSettleTime = kDefaultArchetypeTime;
  float m_sightResetTime = kDefaultArchetypeTime;
  bool m_lowResolution = false;
};

// A human player's targeting: it offers the player, every frame, to each AI near the player of
// the other side, and is never interrupted itself.
class TargetingSystemPlayer : public TargetingSystem {
 public:
  static constexpr float kPlayerRange = 5.0f;

  void Init(int team, TargetableObject* owner, Player* /*player*/) {
    TargetingSystem::Init(team, kPlayerRange, owner, nullptr);
  }
  // The interrupt offer; called from the player's begin-update.
  void Update(float dt);
  void CheckForInterrupt(TargetableObject* /*attacker*/, float /*score*/, TargetRange /*range*/) override {}
  // Other side and within 5 m; team 0 and health are not asked.
  bool TestTarget(TargetableObject* t) override;
  // The owner's visual aim point.
  virtual CVector3 GetVisionPoint() const;
};
