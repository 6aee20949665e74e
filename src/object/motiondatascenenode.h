// Holds only what the smart objects call so far.
#pragma once

#include "corelib/math_matrix.h"
#include "scene/scenenode.h"

class IEventReceiver;
class MotionData;

// Plays a motion on its scene node; its receiver hears 0xb3567e62 when the motion ends. The
// stand-in keeps what it was given and does not play.
class MotionPlayer {
 public:
  static constexpr uint32_t kMotionEndEvent = 0xb3567e62;

  void SetMotion(MotionData* motion, int playMode, int method, IEventReceiver* receiver) {
    m_pMotion = motion;
    m_playMode = playMode;
    m_method = method;
    m_pReceiver = receiver;
  }
  void SetEventReceiver(IEventReceiver* receiver) { m_pReceiver = receiver; }
  IEventReceiver* GetEventReceiver() const { return m_pReceiver; }
  MotionData* GetMotion() const { return m_pMotion; }
  int GetPlayMode() const { return m_playMode; }

 private:
  MotionData* m_pMotion = nullptr;
  int m_playMode = 0;
  int m_method = 0;
  IEventReceiver* m_pReceiver = nullptr;
};

// A scene node that plays a motion. Made with new; the destructor queue deletes it.
class MotionDataSceneNode : public SceneNode {
 public:
  MotionDataSceneNode() { m_startingLocalToParent.GetSlot(0); }
  void Destroy() override { delete this; }

  MotionPlayer* GetMotionPlayer() { return &m_player; }
  void SetStartingLocalToParent(const CMatrix& m) { m_startingLocalToParent = m; }
  const CMatrix& GetStartingLocalToParent() const { return m_startingLocalToParent; }

 private:
  MotionPlayer m_player;
  CMatrix m_startingLocalToParent;
};
