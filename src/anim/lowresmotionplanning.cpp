/*
 * Walks a soldier along straight lines between waypoints at one speed. Init settles the speed and
 * boils the waypoints down to m_route; each Execute then moves along the route from m_next on and
 * turns at a limited rate, until it returns true. The position comes from speed and route alone:
 * the clip's root motion is thrown away, and StartPlayBack, run on the first walking step, only
 * fits the clip's rate to the trip.
 */
#include <cmath>

#include "anim/control/util.h"
#include "anim/corepose_local.h"
#include "anim/heading_local.h"
#include "anim/locomotionbank.h"
#include "anim/lowreslocomotionplayback_local.h"
#include "anim/lowresmotionplanning_local.h"
#include "anim/soldieranimationcontroller.h"
#include "corelib/math_fun.h"
#include "gfxlib/profile.h"
#include "scene/skinnedrendernode.h"

namespace {

float HeadingTowards(const CVector3& from, const CVector3& to) {
  return UTIL::ForceOrientationWithinRangeRadians(MathFunAtan2F(to.x - from.x, to.y - from.y));
}

}  // namespace

LowResMotionPlanning::LowResMotionPlanning() : m_speed(LocomotionBank::GetInstance().GetMotionSpeed(LOCOMOTION::Run)) {}

LowResMotionPlanning::~LowResMotionPlanning() { delete m_pPlayBack; }

void LowResMotionPlanning::Init(AI::IAIObject* ai, const StartWayPoint& start,
                                const std::list<MiddleWayPoint*>& middles, const EndWayPoint& end,
                                SoldierAnimationController& sac) {
  MotionPlanning::Init(ai, start, middles, end, sac);
  DetermineSpeeed(start, middles, end);
  start.GetPosition(m_start);
  m_route.clear();
  m_next = 0;
  CVector3 kept = m_start;
  // Drops a point too close to the last kept one, which would make a leg too short to steer by.
  // The end goes through it too, so a move that stays at its start has an empty route.
  auto keep = [this, &kept](const CVector3& point) {
    if (point.DistanceSquaredXY(kept) <= kMinimumSpacingSquared) return;
    m_route.push_back(point);
    kept = point;
  };
  for (const MiddleWayPoint* middle : middles) {
    CVector3 point;
    middle->GetPosition(point);
    keep(point);
  }
  CVector3 last;
  end.GetPosition(last);
  keep(last);
  m_endHeadingSpecified = end.IsOrientationAndCorePoseSpecified() ? 1 : 0;
  m_endHeading = end.GetOrientation();
}

void LowResMotionPlanning::DetermineSpeeed(const StartWayPoint& start, const std::list<MiddleWayPoint*>& middles,
                                           const EndWayPoint& end) {
  // The fastest speed given wins: 2 at the start and 3 at the end walk the whole route at 3, if
  // the bank's limits allow it. With none given m_speed keeps its value, and the limits still
  // apply.
  bool specified = false;
  float fastest = 0.0f;
  auto consider = [&](bool given, float speed) {
    if (!given) return;
    fastest = specified ? std::fmax(fastest, speed) : speed;
    specified = true;
  };
  consider(start.IsSpeedSpecified(), start.GetSpeed());
  for (const MiddleWayPoint* middle : middles) consider(middle->IsSpeedSpecified(), middle->GetSpeed());
  consider(end.IsSpeedSpecified(), end.GetSpeed());
  if (specified) m_speed = fastest;
  const LocomotionBank& bank = LocomotionBank::GetInstance();
  const float fastestAllowed = bank.GetMotionSpeed(LOCOMOTION::MOTION_SPEED_0);
  const float slowestAllowed = bank.GetMotionSpeed(LOCOMOTION::MOTION_SPEED_4);
  if (m_speed > fastestAllowed) m_speed = fastestAllowed;
  if (m_speed < slowestAllowed) m_speed = slowestAllowed;
}

// The clip plays a whole number of its cycles (at least one) over the trip from `from`.
void LowResMotionPlanning::StartPlayBack(const CVector3& from, SoldierAnimationController& sac) {
  LocomotionData* cycle = LocomotionBank::GetInstance().SearchForwardMotionData(LOCOMOTION::Run);
  // m_pPlayBack then stays null and Execute moves the soldier without a clip.
  if (!cycle) return;
  m_pPlayBack = new LowResLocomotionPlayBack(cycle, sac);
  float length = 0.0f;
  CVector3 at = from;
  for (size_t i = m_next; i < m_route.size(); ++i) {
    length += at.DistanceXY(m_route[i]);
    at = m_route[i];
  }
  // Without a trip, a clip distance or a speed there is no whole number of cycles to fit: the
  // clip plays at its own rate.
  const float clipDistance = cycle->GetDistance();
  if (!(length > 0.0f) || !(clipDistance > 0.0f) || !(m_speed > 0.0f)) return;
  // A trip of 10 with a clip distance of 3 rounds 3.33 to 3 cycles. With a 1 s clip and a speed of
  // 2 the trip takes 5 s, so the rate is 3 / 5 = 0.6 and a cycle ends as the trip does.
  const float cycles = std::fmax(std::floor(length / clipDistance + 0.5f), 1.0f);
  m_playbackRate = (cycles * cycle->GetDuration()) / (length / m_speed);
}

bool LowResMotionPlanning::Execute(float dt, SoldierAnimationController& sac) {
  QPROFILE("LowResMotionPlanning");
  float budget = m_speed * dt;
  CVector3 p;
  sac.GetPosition(p);
  const float h0 = UTIL::ForceOrientationWithinRangeRadians(sac.GetOrientation());
  if (!(m_speed > 0.0f)) {
    // A bank without its run and walk cycles gives no speed: the route could never be walked, so
    // the move ends where the soldier stands rather than never.
    sac.SetNpcPositionOrientation(m_pAI, p, h0);
    return true;
  }
  // Waits for the first step because the trip is measured from where the soldier stands then.
  if (!m_started) {
    m_started = true;
    StartPlayBack(p, sac);
  }
  const bool routeLeft = m_next < m_route.size();
  if (routeLeft && m_pPlayBack) {
    // Coarse skins show no pose: only the clip's time moves on.
    Dornal::Character::Skeleton* skeleton =
        sac.GetLodLevel() < CSkinnedRenderNode::SKIN_LOD_3 ? sac.GetSkeleton() : nullptr;
    CVector3 rootTranslation(0.0f, 0.0f, 0.0f);
    float rootRotation = 0.0f;
    m_pPlayBack->EvalAnimation(dt * m_playbackRate, skeleton, rootTranslation, rootRotation);
  }
  float target = h0;
  if (routeLeft) {
    target = HeadingTowards(p, m_route[m_next]);
  } else if (m_endHeadingSpecified) {
    target = m_endHeading;
  }
  const float largestTurn = dt * kTurnRate;
  const float d = Directed(h0, target);
  float heading;
  bool turned = false;
  if (std::fabs(d) < largestTurn) {
    // Taking target itself, not h0 + d, lets the exact comparison with m_endHeading in the return
    // hold.
    heading = target;
    turned = true;
  } else {
    heading = UTIL::ForceOrientationWithinRangeRadians(d < 0.0f ? h0 - largestTurn : h0 + largestTurn);
  }
  // One step may pass several points: a budget of 5 with points 3 and then 4 further on reaches
  // the first and goes 2 / 4 of the way to the second. Where distance divides it is at least
  // budget, so above 0. Height changes only on reaching a point.
  while (budget > 0.0f && m_next < m_route.size()) {
    const CVector3& next = m_route[m_next];
    const float distance = p.DistanceXY(next);
    if (distance >= budget) {
      const float share = budget / distance;
      p.x += (next.x - p.x) * share;
      p.y += (next.y - p.y) * share;
      break;
    }
    p = next;
    budget -= distance;
    ++m_next;
  }
  sac.SetNpcPositionOrientation(m_pAI, p, heading);
  sac.GetLocomotionPersistantInfo().SetInfo(heading, kRunningCorePose, LOCOMOTION::AIM_DIRECTION_NONE);
  // On the step that reaches the last point the heading still aims at that point; the last test
  // keeps the move going until a given end heading is reached too.
  return m_next >= m_route.size() && turned && (!m_endHeadingSpecified || heading == m_endHeading);
}
