// The own set-ups of the UI movie members' block 000, run by the block skeleton: the movie's
// colour transform in two colour registers (loaded once a model draw), the shape's material
// colour in a third, and every shape drawn on the depth plane of a reference triangle placed at
// its depth (co-planar mode), so that the shapes of one layer share one plane and a later shape
// wins over an earlier one.
#pragma once

#include "gfxlib/materials/memberframe_local.h"

namespace QelGLMaterials {

// The depth that marks that no plane has been set since the last state reset.
inline constexpr float kNoPlaneDepth = 1234.5678f;

// Texture (plain or split palette) x modulator x material colour + offset.
extern const BlockHooks kTextureVyxBlocks;
// Modulator x material colour + offset.
extern const BlockHooks kGouraudVyxBlocks;

}  // namespace QelGLMaterials
