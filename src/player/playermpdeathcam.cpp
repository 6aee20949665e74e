// The multiplayer player's death camera: it looks down at the fallen body from the freest side
// and circles it slowly, backing away where there is room and closing in before walls.
#include <algorithm>

#include "display/camera.h"
#include "physics/physkitbase.h"
#include "player/player.h"
#include "player/player_local.h"

namespace {

// The probes' collision info: what blocks a camera.
constexpr EClsnId kDeathCamRay = EClsnId(13);
constexpr float kDeathCamRise = 1.0f;
constexpr float kDeathCamStartDistance = 1.0f;
constexpr float kDeathCamLeastDistance = 0.1f;
// Per frame: how far the camera backs away and how fast it circles; the look-ahead steps.
constexpr float kDeathCamGrowth = 0.02f;
constexpr float kDeathCamTurn = 0.005f;
constexpr float kDeathCamShrink = 0.05f;
constexpr float kLookAheadSteps[3] = {1.0f, 20.0f, 50.0f};
// The script event that refreshes the player's view state once the camera is its own again.
constexpr int kScriptEventRefreshView = 15;

CVector3 CrossOf(const CVector3& a, const CVector3& b) {
  return CVector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

CVector3 UnitOf(CVector3 v) {
  const float length = v.Length();
  if (length > 0.0f) v.Scale(v, 1.0f / length);
  return v;
}

// A camera at `eye` looking at `target`, world up kept as near as the view allows.
CMatrix LookingAt(const CVector3& eye, const CVector3& target) {
  CVector3 front;
  front.Sub(target, eye);
  front = UnitOf(front);
  CVector3 right = CrossOf(front, CVector3(0.0f, 0.0f, 1.0f));
  // Straight up or down: any right will do.
  if (right.Length() < 1e-6f) right = CVector3(1.0f, 0.0f, 0.0f);
  right = UnitOf(right);
  CMatrix m = CMatrix().GetSlot(0);
  m.SetRight(right);
  m.SetFront(front);
  m.SetUp(CrossOf(right, front));
  m.SetPos(eye);
  return m;
}

}  // namespace

CVector3 PlayerMP::DeathCamOffset(float distance, float yaw) const {
  CVector3 v(distance, 0.0f, 0.0f);
  v.RotateAboutY(m_deathCamPitch);
  v.RotateAboutZ(yaw);
  return v;
}

float PlayerMP::ProbeDeathCam(float distance, float yaw) const {
  CVector3 to;
  to.Add(m_deathCamCentre, DeathCamOffset(distance, yaw));
  float fraction = 1.0f;
  return Physics::CastRay(m_deathCamCentre, to, fraction, kDeathCamRay) ? fraction : 1.0f;
}

void PlayerMP::ChooseDeathCamDirection(const bool (&clear)[kDeathCamProbes],
                                       const float (&hitDistance)[kDeathCamProbes], float& yaw, float& distance) {
  // Read around twice, so that a run through direction 0 counts whole.
  int bestRun = 0;
  int bestStart = -1;
  int run = 0;
  int start = 0;
  for (int i = 0; i < 2 * kDeathCamProbes; ++i) {
    if (!clear[i % kDeathCamProbes]) {
      run = 0;
      continue;
    }
    if (run == 0) start = i;
    if (++run > bestRun) {
      bestRun = run;
      bestStart = start;
    }
  }
  if (bestStart >= 0) {
    yaw = float(bestStart % kDeathCamProbes) * kDeathCamStep;
    distance = kDeathCamStartDistance;
    return;
  }
  int furthest = 0;
  for (int k = 1; k < kDeathCamProbes; ++k)
    if (hitDistance[k] > hitDistance[furthest]) furthest = k;
  yaw = float(furthest) * kDeathCamStep;
  distance = hitDistance[furthest];
}

void PlayerMP::StartDeathCamera() {
  m_deathCamCentre = WorldPosition(*this);
  m_deathCamCentre.z += kDeathCamRise;
  m_deathCamDistance = kDeathCamStartDistance;
  m_deathCamPitch = kDeathCamPitch;
  m_deathCamYaw = 0.0f;
  // Without a camera nothing is saved, but the death camera still runs its course.
  m_deathCamRunning = true;
  m_deathCamSavedIndex = -1;
  if (m_pCamera) {
    m_pCamera->Detach();
    m_deathCamSavedIndex = m_pCamera->m_playerIndex;
    m_pCamera->m_playerIndex = -1;
  }
  bool clear[kDeathCamProbes];
  float hitDistance[kDeathCamProbes];
  for (int k = 0; k < kDeathCamProbes; ++k) {
    const float yaw = float(k) * kDeathCamStep;
    const float fraction = ProbeDeathCam(m_deathCamDistance, yaw);
    clear[k] = fraction >= 1.0f;
    hitDistance[k] = clear[k] ? 0.0f : fraction * m_deathCamDistance;
  }
  ChooseDeathCamDirection(clear, hitDistance, m_deathCamYaw, m_deathCamDistance);
}

void PlayerMP::UpdateDeathCamera(float dt) {
  if (!IsDeathCameraRunning()) return;
  if (m_avatarLoaded) m_avatar.GetWorldThoracicJointPosition(m_deathCamCentre);
  const float d = std::max(m_deathCamDistance, kDeathCamLeastDistance);
  if (m_pCamera) {
    CVector3 eye;
    eye.Add(m_deathCamCentre, DeathCamOffset(d, m_deathCamYaw));
    m_pCamera->SetTMLocalToWorld(LookingAt(eye, m_deathCamCentre));
  }
  float r[3];
  for (int i = 0; i < 3; ++i)
    r[i] = ProbeDeathCam(m_deathCamDistance + kDeathCamGrowth * kLookAheadSteps[i],
                         m_deathCamYaw + kDeathCamTurn * kLookAheadSteps[i]);
  const bool clear1 = r[0] >= 1.0f;
  const bool clear20 = r[1] >= 1.0f;
  const bool clear50 = r[2] >= 1.0f;
  if (clear50)
    m_deathCamDistance += kDeathCamGrowth * dt;
  else if (!clear20)
    m_deathCamDistance *= clear1 ? 1.0f - kDeathCamShrink * r[1] : r[0];
  m_deathCamYaw += kDeathCamTurn * dt;
}

void PlayerMP::EndDeathCamera() {
  if (!IsDeathCameraRunning()) return;
  if (m_pCamera) {
    m_pCamera->m_playerIndex = static_cast<signed char>(m_deathCamSavedIndex);
    AttachCamera(*m_pCamera);
    CMatrix upright = m_pCamera->GetTMLocalToParent();
    const CVector3 at(upright.m[3][0], upright.m[3][1], upright.m[3][2]);
    upright.GetSlot(0);
    upright.SetPos(at);
    m_pCamera->SetTMLocalToParent(upright);
  }
  m_deathCamSavedIndex = -1;
  m_deathCamRunning = false;
  TriggerScriptEvent(kScriptEventRefreshView, nullptr);
}
