// The own set-ups of the textured, colour and glow mesh members' blocks, run by the block
// skeleton between the lighting's channels and the counts. Both blocks of a member run the same
// set-up; it tells them apart by the computation index.
#pragma once

#include "gfxlib/materials/memberframe.h"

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

}  // namespace QelGLMaterials
