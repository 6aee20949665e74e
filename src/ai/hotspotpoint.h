// Holds only what the grenades need so far.
#pragma once

#include <cstdint>

#include "corelib/math_vector.h"
#include "scene/observer.h"

class SceneNode;

// An AI danger spot that soldiers avoid. The stand-in keeps what it was given; no soldier
// reads it yet.
class HotSpotPoint : public ISubject {
 public:
  void Init(const CVector3& position, float radius, int kind, float duration, SceneNode* source, uint32_t flags);
  // Points are made with new by the object that creates the danger and freed by the
  // destructor queue once marked.
  void Destroy() override { delete this; }

  CVector3 m_position{0.0f, 0.0f, 0.0f};
  float m_fRadius = 0.0f;
  int m_kind = 0;
  float m_fDuration = 0.0f;
  SceneNode* m_pSource = nullptr;
  uint32_t m_flags = 0;
  int m_numInits = 0;
};
