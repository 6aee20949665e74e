// Holds only what start-up and the level and frame loops call so far.
#pragma once

#include "gfx/viewport.h"

class CCamera;

class CDrawContext {
 public:
  virtual ~CDrawContext() = default;
  // Begins filing draw commands; the flag says whether the context is a 3D one.
  virtual void Begin(int flag);
  virtual void End();
  void SetCamera(CCamera* camera) { m_pCamera = camera; }
  void SetViewport(const CViewport& viewport) { m_viewport = viewport; }
  CCamera* GetCamera() const { return m_pCamera; }
  const CViewport& GetViewport() const { return m_viewport; }

 private:
  CCamera* m_pCamera = nullptr;
  CViewport m_viewport;
};
