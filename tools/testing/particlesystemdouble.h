#pragma once
// A particle system for tests of the code that starts, stops and places effects: it draws with
// the render node a test gives it and remembers whether it was stopped.

#include "gfx/particlesystem.h"

namespace tools {

class ParticleSystemDouble : public IParticleSystem {
 public:
  void DeActivate() override { m_active = false; }
  void Terminate() override { m_active = false; }
  void Stop() override { m_active = false; }
  bool IsActive() const override { return m_active; }
  IRenderNode* GetRenderNode() override { return m_pRenderNode; }

  IRenderNode* m_pRenderNode = nullptr;
  bool m_active = true;
};

}  // namespace tools
