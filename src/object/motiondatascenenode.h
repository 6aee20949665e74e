#pragma once
// A scene node that carries a motion player. It stands in the scene tree as the parent of the
// objects a motion moves and sets its own parent-relative transform from the motion each frame,
// so everything below it rides along. Made with new by its users; the destructor queue deletes
// it once it has marked itself (nothing attached any more, or a once motion played out).

#include "corelib/math_matrix.h"
#include "object/motiondataplayer_local.h"
#include "scene/scenenode.h"

class MotionDataSceneNode : public SceneNode {
 public:
  MotionDataSceneNode();
  void Destroy() override;
  void BeginUpdate(float ticks) override;

  MotionDataPlayer* GetMotionPlayer() { return &m_player; }
  // The transform a relative motion starts from (identity until set).
  void SetStartingLocalToParent(const CMatrix& m) { m_startingLocalToParent = m; }
  const CMatrix& GetStartingLocalToParent() const { return m_startingLocalToParent; }

 private:
  // The parent-relative transform the motion gives at the player's time.
  void ComposeLocalToParent(CMatrix& out) const;

  MotionDataPlayer m_player;
  CMatrix m_startingLocalToParent;
};
