// Holds only what start-up and the level and frame loops call so far.
#include "gfxlib/qelgl.h"

namespace QelGL {

void TevStage::SetPS2StyleOverBright(bool /*enable*/, bool /*arg*/) {}
void DrawGouraudShared::DrawQuad(const GouraudVertex* /*vertices*/) {}

}  // namespace QelGL
