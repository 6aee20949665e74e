// Holds only what the scripted gags and the smart objects call so far.
#pragma once

#include "corelib/math_vector.h"

class SceneNode;

class CExplosion {
 public:
  // A transient explosion of the type at the position; the caller sets the originator.
  CExplosion(int type, const CVector3& position) : m_type(type), m_position(position) {}

  // Sets off an explosion of that radius, strength and kind at the position.
  static void Activate(const CVector3& position, float radius, float value, int kind);
  // Applies the blast and its effects at once. The blast is not modelled yet: the explosion is
  // only recorded (the last one's type, position and originator, and a count).
  void Activate();

  int m_type;
  CVector3 m_position;
  SceneNode* m_pOriginator = nullptr;

  static int s_lastType;
  static CVector3 s_lastPosition;
  static SceneNode* s_pLastOriginator;
  static int s_numActivated;
};
