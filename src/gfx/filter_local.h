// The base of the full-screen post filters: what the post-filter manager calls on each, and the
// shared immediate drawers a filter draws its rectangles with.
#pragma once

#include "gfxlib/drawshared.h"
#include "gfxlib/rendercontextbase.h"

class CDrawContext;

class CFilter {
 public:
  CFilter() = default;
  virtual ~CFilter() = default;
  CFilter(const CFilter&) = delete;
  CFilter& operator=(const CFilter&) = delete;

  // In the view's post-filter bin: the filter's full-screen work.
  virtual void Apply(CDrawContext& context) = 0;
  // Once per view while the scene is drawn: the filter may file draw commands of its own.
  virtual void Prepare(CDrawContext& context) = 0;
  // Once per simulated frame, `frames` game frames on.
  virtual void Update(float frames) = 0;
  // At a level restart.
  virtual void Reset() = 0;

  // One rectangle as a strip of four vertices at depth 0, all in `colour`, with the texture and
  // state already set on m_texturedDrawer.
  void DrawTexturedQuad(float x0, float y0, float x1, float y1, const QelGL::Colour& colour, float s0, float t0,
                        float s1, float t1);

  QelGL::DrawTexturedShared m_texturedDrawer;
  QelGL::DrawGouraudShared m_gouraudDrawer;
};
