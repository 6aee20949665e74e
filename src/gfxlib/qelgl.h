// Holds only what start-up and the level and frame loops call so far.
#pragma once

#include "gfxlib/rendercontext.h"
#include "gfxlib/symbolpool.h"
#include "gfxlib/tevstage.h"

namespace QelGL {

// A vertex of the immediate Gouraud drawing: position and colour.
struct GouraudVertex {
  float x, y, z;
  unsigned int colour;
};

class DrawGouraudShared {
 public:
  // One untextured quad, blending off, depth test and writes off, culling off.
  static void DrawQuad(const GouraudVertex* vertices);
};

}  // namespace QelGL
