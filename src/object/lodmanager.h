// Holds only what start-up, the level and frame loops, the player's aiming and the avatar bodies
// call so far.
#pragma once

#include <vector>

#include "ai/aiobject.h"
#include "corelib/math_vector.h"
#include "scene/skinnedrendernode.h"

class CCamera;
class CDrawContext;

// A character's link to the level-of-detail manager: the manager hands it levels and it turns
// them into calls on its body.
class LODController {
 public:
  virtual ~LODController() = default;
  virtual void GetPosition(CVector3& out) = 0;
  virtual void SelectSkinLOD(CSkinnedRenderNode::SKIN_LOD level) = 0;
  virtual void SelectSkeletonLOD(CSkinnedRenderNode::SKIN_LOD level) = 0;
  virtual void SelectAILOD(AI::IAIObject::AI_LOD level) = 0;
  virtual void ForceCurrentLODToHigh() = 0;
  virtual void Interrupt() = 0;
};

// The singleton, from the level's third load phase to level shutdown. The stand-in keeps the
// registered controllers and the cameras in sniper mode; it hands out no levels.
class LODManager {
 public:
  static constexpr int kMaxControllers = 200;

  static void InitClass();
  static void Init();
  static void Reset();
  static void Shutdown();
  // Null outside a level.
  static LODManager* GetInstance();

  // Appends; false (the controller is not kept) when the table is full.
  bool Register(LODController* controller);
  // Removes the first matching entry; the others keep their order.
  void Unregister(LODController* controller);
  int GetNumControllers() const { return int(m_controllers.size()); }
  LODController* GetController(int index) const;

  // Once a step, first in the scene's update; the levels are not handed out yet: counted.
  void Update(float /*ticks*/) { ++m_numUpdates; }
  // Once a view, first in the scene's draw: counted.
  void Draw(CDrawContext& /*context*/) { ++m_numDraws; }
  int m_numUpdates = 0;
  int m_numDraws = 0;

  // A scoped camera's narrower view keeps the detail of what it sees.
  void EnterSniperMode(CCamera* camera);
  void ExitSniperMode(CCamera* camera);
  bool IsSniping() const { return !m_snipingCameras.empty(); }
  bool IsSniping(const CCamera* camera) const;

 private:
  std::vector<LODController*> m_controllers;
  std::vector<const CCamera*> m_snipingCameras;
};
