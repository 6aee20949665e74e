// Holds only what start-up and the level and frame loops call so far.
#include "gfxlib/qelgl.h"

namespace QelGL {

void DrawGouraudShared::DrawQuad(const GouraudVertex* /*vertices*/) {}

}  // namespace QelGL
