#pragma once
// Level of detail: characters far from every camera are drawn with coarser skins and skeletons and
// think with cheaper AI. Twice a second the manager sorts every registered character into distance
// buckets of one world unit around each camera (up to four, one per split-screen player) and hands
// each a visual and an AI level from two distance tables; each character's controller turns them
// into calls on its body. A camera looking through a sniper scope shrinks the distances it sees in
// proportion to its narrower field of view.

#include <cstdint>

#include "ai/aiobject.h"
#include "corelib/math_vector.h"
#include "scene/skinnedrendernode.h"

class CCamera;
class CDrawContext;

// One camera's point of view.
class ReferencePoint {
 public:
  // 70 degrees, or twice DEFAULT_HALF_HFOV_WIDE in wide screen.
  ReferencePoint();
  virtual ~ReferencePoint() = default;

  void Bind(CCamera* camera, int index);
  // Copies the camera's position.
  void Refresh();
  // The draw context draws through this point's camera.
  bool MatchContext(const CDrawContext& context) const;

  CCamera* m_pCamera = nullptr;
  float m_x = 0.0f, m_y = 0.0f, m_z = 0.0f;
  int32_t m_cameraIndex = -1;
  // The field of view (radians) the current one is compared with while sniping.
  float m_referenceFOV;
  int32_t m_fovChanged = 0;
  int32_t m_sniping = 0;
};

// A character's link to the manager: the manager hands it levels and it turns them into calls
// on its body. Levels are 0 (finest) to 4 for the skin and skeleton, 0 to 2 for the AI.
class LODController {
 public:
  static constexpr int kMaxReferencePoints = 4;
  // The squad code's detail settings.
  static constexpr uint32_t kSettingFull = 0x6E5D84F9;
  static constexpr uint32_t kSettingNoTopLevel = 0x4060CE4F;
  static constexpr uint32_t kSettingNotProcedural = 0x8AD5FE0C;

  virtual ~LODController() = default;
  virtual void GetPosition(CVector3& out) = 0;
  virtual void SelectSkinLOD(CSkinnedRenderNode::SKIN_LOD level) = 0;
  virtual void SelectSkeletonLOD(CSkinnedRenderNode::SKIN_LOD level) = 0;
  virtual void SelectAILOD(AI::IAIObject::AI_LOD level) = 0;
  virtual void ForceCurrentLODToHigh() = 0;
  virtual void Interrupt() = 0;

  // Other ids change nothing.
  void SetLODSetting(uint32_t id);
  void SetProceduralLOD(bool on) { m_procedural = on ? 1 : 0; }
  void SetTopLevelLOD(bool on) { m_topLevel = on ? 1 : 0; }
  // The level for the reference point's camera (an unbound point changes nothing).
  void UpdateVisualLOD(int level, const ReferencePoint* point);
  // 0 in a multiplayer game.
  void UpdateAILOD(int level, const ReferencePoint* point);
  // After a pass over `numPoints` reference points: the skeleton follows the nearest camera, the
  // AI the level the last point set.
  void Update(int numPoints);
  // The skin follows the camera that draws; the visible flag is the context's test of a sphere of
  // 1.5 around the character.
  void Draw(const ReferencePoint* point, CDrawContext& context);

  int GetAILevel() const { return m_aiLevel; }
  int GetVisualLevel() const { return m_visualLevel; }
  int GetVisualLevel(int cameraIndex) const;
  bool IsProcedural() const { return m_procedural != 0; }
  bool IsTopLevel() const { return m_topLevel != 0; }
  bool IsVisible() const { return m_visible != 0; }

 protected:
  int32_t m_aiLevel = 2;
  int32_t m_visualLevel = 4;
  int32_t m_visualPerPoint[kMaxReferencePoints] = {4, 4, 4, 4};
  int32_t m_procedural = 1;
  int32_t m_topLevel = 1;
  int32_t m_visible = 0;
};

// The singleton, from the level's third load phase to level shutdown.
class LODManager {
 public:
  static constexpr int kMaxControllers = 200;
  static constexpr int kNumBuckets = 100;
  // A full pass every half second.
  static constexpr float kUpdateInterval = 0.5f;
  // A sniping camera whose field of view moved outside these ratios forces a pass.
  static constexpr float kFOVChangeLow = 0.8f;
  static constexpr float kFOVChangeHigh = 1.2f;

  static void InitClass() {}
  // Creates the singleton if there is none.
  static void Init();
  // A restart: the next Update makes a full pass; controllers and reference points stay.
  static void Reset();
  static void Shutdown();
  // Null outside a level.
  static LODManager* GetInstance();

  // The index into the distance tables of a distance in world units: whole units, 99 at most.
  static int DistanceToOTIndex(float distance);

  // Appends; false (debug print, the controller is not kept) when the table is full. While the
  // manager runs, the controller gets its levels at once.
  bool Register(LODController* controller);
  // Removes the first matching entry; the others keep their order.
  void Unregister(LODController* controller);
  int GetNumControllers() const { return m_numControllers; }
  LODController* GetController(int index) const;

  // Once a step from the scene's update, with the frame time in frames.
  void Update(float frames);
  // Once a view from the scene's draw: the controllers choose their skins for the view's camera.
  // A view whose camera has no reference point draws no controller.
  void Draw(CDrawContext& context);

  // The camera's point keeps its detail as the scope narrows its view. A camera without a point
  // is given a free one (debug print); with none free the request is refused.
  void EnterSniperMode(CCamera* camera);
  void ExitSniperMode(CCamera* camera);
  bool IsSniping() const;
  bool IsSniping(const CCamera* camera) const;
  // Marks every point whose camera's field of view left 0.8 to 1.2 of its reference; true if any.
  bool FOVChanged();
  // -1 for a camera without a reference point.
  int GetReferencePointId(const CCamera* camera) const;
  int GetNumReferencePoints() const { return m_numReferencePoints; }
  const ReferencePoint& GetReferencePoint(int index) const { return m_referencePoints[index & 3]; }
  bool IsRunning() const { return m_running != 0; }
  int GetVisualLevelAt(int index) const { return m_visualTable[index]; }
  int GetAILevelAt(int index) const { return m_aiTable[index]; }

 private:
  LODManager();
  void SetupVisualTable();
  void SetupAITable();
  void RefreshReferencePoints();
  void UpdatePerReferencePoint(ReferencePoint& point);
  const ReferencePoint* GetCurrentReferencePoint(const CDrawContext& context) const;

  struct BucketNode {
    LODController* controller;
    int next;  // -1 ends the bucket
  };

  float m_visualThresholds[5] = {4.0f, 8.0f, 60.0f, 80.0f, 100000.0f};
  float m_aiThresholds[3] = {30.0f, 80.0f, 100000.0f};
  float m_timer = kUpdateInterval;
  int32_t m_numReferencePoints = 0;
  int32_t m_running = 0;
  ReferencePoint m_referencePoints[LODController::kMaxReferencePoints];
  LODController* m_controllers[kMaxControllers] = {};
  int32_t m_numControllers = 0;
  int32_t m_visualTable[kNumBuckets] = {};
  int32_t m_aiTable[kNumBuckets] = {};
  BucketNode m_nodes[kMaxControllers] = {};
  int32_t m_buckets[kNumBuckets] = {};
};
