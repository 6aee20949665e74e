#include "anim/sublocomotionblendmotionplanning_local.h"

#include "anim/control/util.h"
#include "anim/lowreslocomotionplayback_local.h"
#include "anim/pose/choreographer.h"
#include "anim/rtrmotiongraph.h"
#include "anim/soldieranimationcontroller.h"
#include "gfxlib/profile.h"

namespace {
// Without interpolation the soldier is put at the end once this little time remains.
constexpr float kJumpTime = 0.25f;
}  // namespace

SubLocomotionBlendMotionPlanning::~SubLocomotionBlendMotionPlanning() { delete m_pPlayBack; }

void SubLocomotionBlendMotionPlanning::Init(AI::IAIObject* ai, const StartWayPoint& start,
                                            const std::list<MiddleWayPoint*>& middles, const EndWayPoint& end,
                                            SoldierAnimationController& sac) {
  // Middle way points play no part: the move is one straight slide.
  MotionPlanning::Init(ai, start, middles, end, sac);
  start.GetPosition(m_start);
  end.GetPosition(m_end);
  const CVector2 travel(m_end.x - m_start.x, m_end.y - m_start.y);
  // Start and end at one place give no direction: the soldier's own heading stands in.
  float heading = sac.GetOrientation();
  if (travel.x != 0.0f || travel.y != 0.0f) UTIL::ConvertVectorToOrientationRadians(travel, &heading);
  m_startHeading = start.IsOrientationAndCorePoseSpecified() ? start.GetOrientation() : heading;
  m_endHeading = end.IsOrientationAndCorePoseSpecified() ? end.GetOrientation() : heading;

  const unsigned current = sac.GetChoreographer().GetCurrentCorePose();
  const unsigned target = end.IsOrientationAndCorePoseSpecified() ? end.GetCorePose() : current;
  RTRMotionGraph::TransitionData transition{};
  if (current != target && current != 0 && target != 0 &&
      RTRMotionGraph::Instance()->LookUpTransitionToDest(current, target, transition)) {
    m_pPlayBack = new LowResLocomotionPlayBack(transition.state, transition.substate, sac);
  }
  m_total = m_pPlayBack ? m_pPlayBack->GetClipDuration() : kSlideTime;
  m_remaining = m_total;
}

// The clip's own length paces the move, so the soldier is at the end just as the clip ends
// (a clip of no length puts it there at once).
float SubLocomotionBlendMotionPlanning::GetFraction() const {
  return m_total > 0.0f ? 1.0f - m_remaining / m_total : 1.0f;
}

bool SubLocomotionBlendMotionPlanning::Execute(float dt, SoldierAnimationController& sac) {
  QPROFILE("SubLocoBlendMotionPlanning");
  m_remaining -= dt;
  bool complete = false;
  if (m_remaining < 0.0f) {
    m_remaining = 0.0f;
    complete = true;
  }
  CVector3 position;
  float heading;
  if (m_interpolate) {
    const float f = GetFraction();
    position = CVector3(m_start.x + (m_end.x - m_start.x) * f, m_start.y + (m_end.y - m_start.y) * f,
                        m_start.z + (m_end.z - m_start.z) * f);
    float turn = 0.0f;
    UTIL::GetDirectedChangeInOrientationRadians(m_startHeading, m_endHeading, &turn);
    heading = UTIL::ForceOrientationWithinRangeRadians(m_startHeading + f * turn);
    if (m_pPlayBack) {
      // The choreographer plays the transition; the clip is only held at its start here.
      CVector3 rootTranslation(0.0f, 0.0f, 0.0f);
      float rootRotation = 0.0f;
      m_pPlayBack->EvalAnimation(0.0f, sac.GetSkeleton(), rootTranslation, rootRotation);
    }
  } else {
    const bool atStart = m_remaining > kJumpTime;
    position = atStart ? m_start : m_end;
    heading = atStart ? m_startHeading : m_endHeading;
  }
  sac.SetNpcPositionOrientation(m_pAI, position, heading);
  return complete;
}
