/*
 * Moves a soldier along a polyline of way points at walk speed without playing a clip. Init turns
 * the way points into a list of positions. Execute adds the step's distance to a running total,
 * finds the matching point by walking the legs from the start, and hands place and heading to the
 * controller.
 */
#include "anim/control/util.h"
#include "anim/corepose_local.h"
#include "anim/locomotionbank.h"
#include "anim/shortrangemotionplanning_local.h"
#include "anim/soldieranimationcontroller.h"
#include "gfxlib/profile.h"

void ShortRangeMotionPlanning::Init(AI::IAIObject* ai, const StartWayPoint& start,
                                    const std::list<MiddleWayPoint*>& middles, const EndWayPoint& end,
                                    SoldierAnimationController& sac) {
  MotionPlanning::Init(ai, start, middles, end, sac);
  m_route.clear();
  // Index 0 is the start and last is the end: three middle points give last = 4 and five
  // positions.
  const int last = int(middles.size()) + 1;
  for (int i = 0; i <= last; ++i) {
    CVector3 point;
    GetWayPointPosition(i, point, start, middles, end);
    m_route.push_back(point);
  }
  m_travelled = 0.0f;
}

bool ShortRangeMotionPlanning::Execute(float dt, SoldierAnimationController& sac) {
  QPROFILE("ShortRangeMotionPlanning");
  float heading = sac.GetOrientation();
  m_travelled += LocomotionBank::GetInstance().GetMotionSpeed(LOCOMOTION::Walk) * dt;
  float remaining = m_travelled;
  // The end point stands unless a leg below claims the remaining distance.
  CVector3 position = m_route.empty() ? CVector3(0.0f, 0.0f, 0.0f) : m_route.back();
  bool walked = true;
  for (size_t i = 1; i < m_route.size(); ++i) {
    const CVector3& from = m_route[i - 1];
    const CVector3& to = m_route[i];
    const float length = from.Distance(to);
    const CVector2 ground(to.x - from.x, to.y - from.y);
    // A leg without ground length has no heading of its own: the soldier keeps the one it has.
    if (ground.x != 0.0f || ground.y != 0.0f) UTIL::ConvertVectorToOrientationRadians(ground, &heading);
    if (remaining <= length) {
      // A leg of no length gives its start (no 0 / 0).
      const float share = length > 0.0f ? remaining / length : 0.0f;
      position = CVector3(from.x + (to.x - from.x) * share, from.y + (to.y - from.y) * share,
                          from.z + (to.z - from.z) * share);
      walked = false;
      break;
    }
    remaining -= length;
  }
  sac.SetNpcPositionOrientation(m_pAI, position, heading);
  sac.GetLocomotionPersistantInfo().SetInfo(heading, kRunningCorePose, LOCOMOTION::AIM_DIRECTION_NONE);
  return walked;
}
