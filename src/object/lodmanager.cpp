/*
 * Chooses drawing detail and AI effort for registered characters from their distance to the
 * cameras; lower levels are finer. At each interval Update copies the camera positions into
 * reference points, sorts the controllers into distance buckets for one point after another and
 * reads their levels from tables filled at construction. Each controller then selects its skeleton
 * and AI level for all cameras together, while Draw selects the skin for the camera being drawn.
 * Draw also records visibility, which the next sniping pass uses to decide whose distance the zoom
 * shortens. Controllers and cameras are held by plain pointer and not owned.
 */
#include "object/lodmanager.h"

#include <algorithm>
#include <new>

#include "corelib/sysprint.h"
#include "display/camera.h"
#include "display/drawcontext.h"
#include "gamerecords/gamesettings.h"
#include "gfxlib/profile.h"
#include "scene/rendernodefactory.h"
#include "scene/scene.h"

namespace {

LODManager* s_pInstance = nullptr;

// Update counts time in frames; 30 frames come to about 0.5 seconds.
constexpr float kSecondsPerFrame = 0.016683351f;
constexpr float kDegreesToRadians = 0.017453292f;
// 70 degrees.
constexpr float kNormalFOV = 1.2217306f;
constexpr float kVisibilityRadius = 1.5f;
// Without the procedural flag a character is never coarser than this, and its AI is full.
constexpr int kMaxNonProceduralVisual = 2;

bool WideScreen() { return g_GameSettings.Core() && g_GameSettings.Core()->m_wideScreen != 0; }

// The field of view distances are measured at: 70 degrees, or twice DEFAULT_HALF_HFOV_WIDE in
// wide screen.
float NormalFOV() {
  return WideScreen() ? 2.0f * RenderNodeFactory::DEFAULT_HALF_HFOV_WIDE * kDegreesToRadians : kNormalFOV;
}
bool Multiplayer() { return g_GameSettings.Core() && g_GameSettings.IsMultiplayer(); }

// Fills table[index of lower .. index of upper] for each level, coarsest first, so that an index
// on a boundary belongs to the finer level.
void FillTable(int32_t* table, const float* thresholds, int numLevels) {
  // Thresholds must ascend. With 10 and 20, level 1 writes indexes 10 to 20 and level 0 then
  // overwrites index 10. Indexes beyond the last threshold are not written.
  for (int level = numLevels - 1; level >= 0; --level) {
    const int from = LODManager::DistanceToOTIndex(level == 0 ? 0.0f : thresholds[level - 1]);
    const int to = LODManager::DistanceToOTIndex(thresholds[level]);
    for (int i = from; i <= to; ++i) table[i] = level;
  }
}

// The level a drawn skin or moved skeleton may show under the controller's flags.
int LimitVisual(int level, bool procedural, bool topLevel) {
  if (!procedural && level > kMaxNonProceduralVisual) level = kMaxNonProceduralVisual;
  if (!topLevel && level == CSkinnedRenderNode::SKIN_LOD_4) level = CSkinnedRenderNode::SKIN_LOD_3;
  return level;
}

}  // namespace

// --- ReferencePoint

ReferencePoint::ReferencePoint() : m_referenceFOV(NormalFOV()) {}

void ReferencePoint::Bind(CCamera* camera, int index) {
  m_pCamera = camera;
  m_cameraIndex = index;
}

void ReferencePoint::Refresh() {
  if (!m_pCamera) return;
  const CVector3 at = m_pCamera->GetPosition();
  m_x = at.x;
  m_y = at.y;
  m_z = at.z;
}

bool ReferencePoint::MatchContext(const CDrawContext& context) const {
  return m_pCamera && context.GetCamera() == m_pCamera;
}

// --- LODController

void LODController::SetLODSetting(uint32_t id) {
  switch (id) {
    case kSettingFull:
      m_procedural = 1, m_topLevel = 1;
      break;
    case kSettingNoTopLevel:
      m_procedural = 1, m_topLevel = 0;
      break;
    case kSettingNotProcedural:
      m_procedural = 0, m_topLevel = 0;
      break;
    default:
      break;
  }
}

void LODController::UpdateVisualLOD(int level, const ReferencePoint* point) {
  if (point && point->m_cameraIndex >= 0 && point->m_cameraIndex < kMaxReferencePoints)
    m_visualPerPoint[point->m_cameraIndex] = level;
}

// One value serves all cameras, so a later point's pass replaces an earlier one's, unlike the
// visual levels kept per camera. Multiplayer pins it to 0, the nearest level.
void LODController::UpdateAILOD(int level, const ReferencePoint* /*point*/) { m_aiLevel = Multiplayer() ? 0 : level; }

int LODController::GetVisualLevel(int cameraIndex) const {
  return cameraIndex >= 0 && cameraIndex < kMaxReferencePoints ? m_visualPerPoint[cameraIndex]
                                                               : int(CSkinnedRenderNode::SKIN_LOD_4);
}

void LODController::Update(int numPoints) {
  numPoints = std::clamp(numPoints, 0, kMaxReferencePoints);
  int visual = CSkinnedRenderNode::SKIN_LOD_4;
  // The skeleton is shared by all cameras, so the finest level wins: 3 for one camera and 1 for
  // another give 1.
  for (int i = 0; i < numPoints; ++i) visual = std::min(visual, int(m_visualPerPoint[i]));
  m_visualLevel = LimitVisual(visual, IsProcedural(), IsTopLevel());
  SelectSkeletonLOD(CSkinnedRenderNode::SKIN_LOD(m_visualLevel));
  if (!IsProcedural()) m_aiLevel = AI::IAIObject::AI_LOD_FULL;
  if (!IsTopLevel() && m_aiLevel == AI::IAIObject::AI_LOD_2) m_aiLevel = AI::IAIObject::AI_LOD_1;
  SelectAILOD(AI::IAIObject::AI_LOD(m_aiLevel));
}

void LODController::Draw(const ReferencePoint* point, CDrawContext& context) {
  const int level = LimitVisual(GetVisualLevel(point ? point->m_cameraIndex : -1), IsProcedural(), IsTopLevel());
  SelectSkinLOD(CSkinnedRenderNode::SKIN_LOD(level));
  CVector3 at;
  GetPosition(at);
  // A later camera's draw overwrites this, so the flag tells about the camera drawn last.
  m_visible = context.IsSphereInView(at, kVisibilityRadius) ? 1 : 0;
}

// --- LODManager

LODManager::LODManager() {
  SetupVisualTable();
  SetupAITable();
}

void LODManager::SetupVisualTable() { FillTable(m_visualTable, m_visualThresholds, 5); }
void LODManager::SetupAITable() { FillTable(m_aiTable, m_aiThresholds, 3); }

void LODManager::Init() {
  if (!s_pInstance) s_pInstance = new (std::nothrow) LODManager;
}

void LODManager::Reset() {
  if (!s_pInstance) return;
  s_pInstance->m_running = 0;
  // A full timer lets the next Update run its pass at once instead of waiting out an interval.
  s_pInstance->m_timer = kUpdateInterval;
}

void LODManager::Shutdown() {
  delete s_pInstance;
  s_pInstance = nullptr;
}

LODManager* LODManager::GetInstance() { return s_pInstance; }

int LODManager::DistanceToOTIndex(float distance) {
  if (!(distance >= 0.0f)) return 0;  // a position that is not a number counts as near
  // Clamped before the cast, as converting a float too large for an int is undefined. A distance
  // of 12.7 gives 12.
  return distance >= float(kNumBuckets) ? kNumBuckets - 1 : int(distance);
}

bool LODManager::Register(LODController* controller) {
  if (!controller) return false;
  if (m_numControllers >= kMaxControllers) {
    SysPrintMsg("LODManager: more than %d controllers; controller refused\n", kMaxControllers);
    return false;
  }
  m_controllers[m_numControllers++] = controller;
  // Once a pass has run, a newcomer selects its levels now from the values it already holds; its
  // distance is first measured in the next pass.
  if (m_running) {
    RefreshReferencePoints();
    controller->Update(m_numReferencePoints);
  }
  return true;
}

void LODManager::Unregister(LODController* controller) {
  LODController** end = m_controllers + m_numControllers;
  LODController** it = std::find(m_controllers, end, controller);
  if (it == end) return;
  std::copy(it + 1, end, it);
  m_controllers[--m_numControllers] = nullptr;
}

LODController* LODManager::GetController(int index) const {
  return index >= 0 && index < m_numControllers ? m_controllers[index] : nullptr;
}

void LODManager::RefreshReferencePoints() {
  // Cameras are bound while the count is 0; with no camera yet, the next call tries again. Once
  // they are bound, just the positions are refreshed.
  if (m_numReferencePoints == 0) {
    m_numReferencePoints = std::min(CScene::GetNumCameras(), LODController::kMaxReferencePoints);
    for (int i = 0; i < m_numReferencePoints; ++i) m_referencePoints[i].Bind(CScene::GetCamera(i), i);
  }
  for (int i = 0; i < m_numReferencePoints; ++i) m_referencePoints[i].Refresh();
}

void LODManager::Update(float frames) {
  m_timer += frames * kSecondsPerFrame;
  // A zoom change while sniping skips the wait. FOVChanged also marks the changed points, which
  // the pass below relies on.
  if (IsSniping() && FOVChanged()) m_timer = kUpdateInterval;
  if (m_timer < kUpdateInterval) return;
  m_timer = 0.0f;
  RefreshReferencePoints();
  for (int i = 0; i < m_numReferencePoints; ++i) UpdatePerReferencePoint(m_referencePoints[i]);
  for (int i = 0; i < m_numControllers; ++i) m_controllers[i]->Update(m_numReferencePoints);
  m_running = 1;
}

void LODManager::UpdatePerReferencePoint(ReferencePoint& point) {
  std::fill(std::begin(m_buckets), std::end(m_buckets), -1);
  // A sniping camera's narrower view brings what it sees nearer in proportion.
  const float scale = point.m_pCamera ? point.m_pCamera->m_fovX / NormalFOV() : 1.0f;
  const CVector3 origin(point.m_x, point.m_y, point.m_z);
  for (int i = 0; i < m_numControllers; ++i) {
    LODController* controller = m_controllers[i];
    CVector3 at;
    controller->GetPosition(at);
    float distance = at.Distance(origin);
    // Visibility comes from the last Draw. At half the normal field of view a distance of 40
    // counts as 20; the field of view is remembered so that FOVChanged compares against the one
    // used here.
    if (point.m_sniping && controller->IsVisible()) {
      if (point.m_pCamera) point.m_referenceFOV = point.m_pCamera->m_fovX;
      distance *= scale;
    }
    const int bucket = DistanceToOTIndex(distance);
    // Each bucket is a linked list through m_nodes, ended by -1, with newcomers put in front. If
    // controllers 0 and 3 share bucket 12, it holds 3, node 3 points to 0 and node 0 to -1.
    m_nodes[i] = {controller, m_buckets[bucket]};
    m_buckets[bucket] = i;
  }
  for (int bucket = 0; bucket < kNumBuckets; ++bucket) {
    for (int n = m_buckets[bucket]; n != -1; n = m_nodes[n].next) {
      LODController* controller = m_nodes[n].controller;
      controller->UpdateVisualLOD(m_visualTable[bucket], &point);
      controller->UpdateAILOD(m_aiTable[bucket], &point);
      if (point.m_sniping && point.m_fovChanged && controller->IsVisible()) controller->Interrupt();
    }
  }
  // Consumed here, so one zoom change interrupts the visible controllers in one pass.
  point.m_fovChanged = 0;
}

const ReferencePoint* LODManager::GetCurrentReferencePoint(const CDrawContext& context) const {
  for (int i = 0; i < m_numReferencePoints; ++i) {
    if (m_referencePoints[i].MatchContext(context)) return &m_referencePoints[i];
  }
  return nullptr;
}

void LODManager::Draw(CDrawContext& context) {
  QPROFILE("LODManagerDraw");
  const ReferencePoint* point = GetCurrentReferencePoint(context);
  // A context whose camera has no reference point leaves skins and visibility as they are.
  if (!point) return;
  for (int i = 0; i < m_numControllers; ++i) m_controllers[i]->Draw(point, context);
}

int LODManager::GetReferencePointId(const CCamera* camera) const {
  if (!camera) return -1;
  for (int i = 0; i < m_numReferencePoints; ++i) {
    if (m_referencePoints[i].m_pCamera == camera) return i;
  }
  return -1;
}

void LODManager::EnterSniperMode(CCamera* camera) {
  if (!camera) return;
  // Scene cameras must be bound first. That happens only while the count is 0, so adding the
  // sniping camera to an empty list would shut them out.
  RefreshReferencePoints();
  int id = GetReferencePointId(camera);
  if (id == -1) {
    if (m_numReferencePoints >= LODController::kMaxReferencePoints) {
      SysPrintMsg("LODManager: no reference point for the sniping camera\n");
      return;
    }
    SysPrintMsg("LODManager: a sniping camera not in the scene gets reference point %d\n", m_numReferencePoints);
    id = m_numReferencePoints++;
    m_referencePoints[id].Bind(camera, id);
    m_referencePoints[id].Refresh();
  }
  ReferencePoint& point = m_referencePoints[id];
  point.m_sniping = 1;
  // Starting from the current field of view keeps the entry itself from counting as a zoom change.
  point.m_referenceFOV = camera->m_fovX;
}

void LODManager::ExitSniperMode(CCamera* camera) {
  const int id = GetReferencePointId(camera);
  if (id != -1) m_referencePoints[id].m_sniping = 0;
}

bool LODManager::IsSniping() const {
  for (int i = 0; i < m_numReferencePoints; ++i) {
    if (m_referencePoints[i].m_sniping) return true;
  }
  return false;
}

bool LODManager::IsSniping(const CCamera* camera) const {
  const int id = GetReferencePointId(camera);
  return id != -1 && m_referencePoints[id].m_sniping != 0;
}

bool LODManager::FOVChanged() {
  bool any = false;
  for (int i = 0; i < m_numReferencePoints; ++i) {
    ReferencePoint& point = m_referencePoints[i];
    // A zero reference would divide by zero, so that point is passed over.
    if (!point.m_pCamera || point.m_referenceFOV == 0.0f) continue;
    const float ratio = point.m_pCamera->m_fovX / point.m_referenceFOV;
    if (ratio < kFOVChangeLow || ratio > kFOVChangeHigh) {
      // No early return: every changed point needs its own mark for the coming pass.
      point.m_fovChanged = 1;
      any = true;
    }
  }
  return any;
}
