// A draw context whose views are a graphics-library viewport: each BeginDraw gives the viewport
// the bound CViewport's rectangle and begins it, each EndDraw ends it and closes the view's
// copies, as the game's context does; no camera or projection of its own.
#pragma once

#include "gfx/backbuffercopy.h"
#include "gfxlib/viewport.h"
#include "testing/draw_context.h"

namespace viewdc {

class ViewDrawContext : public tools::TestDrawContext {
 public:
  ViewDrawContext(QelGL::ViewPort& view, CViewport& viewport)
      : tools::TestDrawContext(DefaultCamera(), viewport), m_view(view) {}

  void BeginDraw(bool /*clear*/) override {
    ++m_begins;
    const CViewport& v = GetViewport();
    m_view.SetShape(v.m_left, v.m_top, v.m_right - v.m_left, v.m_bottom - v.m_top, 0.0f, 1.0f);
    m_view.BeginView();
  }
  void EndDraw() override {
    ++m_ends;
    if (m_view.IsActive()) m_view.EndView();
    BackBufferCopy::InvalidateCache();
  }

 private:
  QelGL::ViewPort& m_view;
};

}  // namespace viewdc
