// The one computation block of the two members the immediate drawers draw with,
// SingleDrawGouraud and SingleDrawTexture: the block skeleton with their own set-up at a state
// reset (hardware fog off, channel 0 from the vertex colours, overbright off; for the Gouraud
// member also no texture coordinates and stage 0 passing the vertex colour).
#pragma once

#include "gfxlib/materials/memberframe.h"

namespace QelGLMaterials {

enum class SingleDrawStage : uint8_t {
  kRasterColour,  // stage 0 outputs the vertex colour: no texture is read
  kDefault,       // the stages as the state reset left them: texture times vertex colour
};

void SingleDrawBlock(const MemberRow& member, QelGLInternal::PCodeData& data, QelGLInternal::StaticData& statics,
                     SingleDrawStage stage);

}  // namespace QelGLMaterials
