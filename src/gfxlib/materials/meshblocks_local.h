// The own set-ups of the textured, colour and glow mesh members' blocks, run by the block
// skeleton between the lighting's channels and the counts. Both blocks of a member run the same
// set-up; it tells them apart by the computation index.
#pragma once

#include "gfxlib/materials/memberframe_local.h"

namespace QelGLMaterials {

// One texture over the vertex colour; the texture matrix loaded at a state reset only, or on
// every draw (AnimUV).
extern const BlockHooks kTexture1Blocks;
extern const BlockHooks kTexture1AnimUVBlocks;
// A texture with a second one laid over it by its alpha, under hardware fog.
extern const BlockHooks kTexture1LightmapBlocks;
// The vertex colour; a fade's changes to "State" stay.
extern const BlockHooks kColorBlocks;
// The red of the vertex colour as a grey, doubled, opaque; set up at a state reset only.
extern const BlockHooks kGlowBlocks;
// Two texture layers and their combine.
extern const BlockHooks kTexture2Blocks;
extern const BlockHooks kTexture2AnimUVBlocks;
// Three textures by the masked or the stacked programme, under hardware fog.
extern const BlockHooks kTexture2LightmapBlocks;
// A texture layer or two with an environment layer last, on the direction or the sphere path.
extern const BlockHooks kTexture1EnvmapBlocks;
extern const BlockHooks kTexture2EnvmapBlocks;
// The textured programmes tinted and faded by the view angle through colour channel 1.
extern const BlockHooks kFalloffTexture1Blocks;
extern const BlockHooks kFalloffTexture2Blocks;
extern const BlockHooks kFalloffTexture1EnvmapBlocks;
// The copy of the frame looked up by the projected position: alone, under a base texture, or
// with a base texture and a mask.
extern const BlockHooks kRefractiveBlocks;
extern const BlockHooks kRefractiveTexture1Blocks;
extern const BlockHooks kRefractiveTexture1LightmapBlocks;

// "MVMatrix" x "ProjTextureMatrix" (row-vector order), the projection's [0][0] and [1][1]
// shrunk by 1 - 0.1 ix and 1 - 0.1 iy first.
MATRIX4 RefractionProjection(const MATRIX4& modelView, MATRIX4 projection, float ix, float iy);

}  // namespace QelGLMaterials
