/*
 * Draws one tinted, textured rectangle for the post filters as a four-vertex triangle strip, with
 * the colour packed red first.
 */
#include "gfx/filter_local.h"

#include "platform/gx/gx.h"

void CFilter::DrawTexturedQuad(float x0, float y0, float x1, float y1, const QelGL::Colour& colour, float s0, float t0,
                               float s1, float t1) {
  const unsigned int rgba = unsigned(colour.r) << 24 | unsigned(colour.g) << 16 | unsigned(colour.b) << 8 | colour.a;
  m_texturedDrawer.SetPrimitiveType(GX_TRIANGLESTRIP);
  // The middle two vertices form the diagonal both triangles share, so this order must stay.
  m_texturedDrawer.AddVertex(x0, y0, 0.0f, s0, t0, rgba);
  m_texturedDrawer.AddVertex(x1, y0, 0.0f, s1, t0, rgba);
  m_texturedDrawer.AddVertex(x0, y1, 0.0f, s0, t1, rgba);
  m_texturedDrawer.AddVertex(x1, y1, 0.0f, s1, t1, rgba);
  m_texturedDrawer.End();
}
