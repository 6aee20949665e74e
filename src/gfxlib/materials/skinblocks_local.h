// The own set-ups of the skinned character members' block 000, run by the block skeleton: the
// palette blended into position matrices, the texture (plain or split palette), the lighting of
// every vertex by its skinned normal, the character alpha and the fog ramp.
#pragma once

#include "gfxlib/materials/memberframe_local.h"

namespace QelGLMaterials {

// The most weight records a draw may have: the normal-matrix scratch holds ten.
inline constexpr uint32_t kMaxSkinRecords = 10;

// Texture x lit colour (one channel).
extern const BlockHooks kSkinBlocks;
// Texture x baked vertex colour x lit colour (two channels).
extern const BlockHooks kPlayerSkinBlocks;

}  // namespace QelGLMaterials
