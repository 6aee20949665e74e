// The one computation block of the three members that draw unlit geometry with float positions:
// SingleDrawGouraud and SingleDrawTexture, which the immediate drawers draw with, and Particle.
// The block skeleton with their own set-up at a state reset: hardware fog off for the two
// single-draw members (particles keep it, so the hardware fogs them); colour channel 0 from the
// vertex colours, or for particles from the white registers; overbright off; for the Gouraud
// member also no texture coordinates and stage 0 passing the vertex colour.
#pragma once

#include "gfxlib/materials/memberframe_local.h"

namespace QelGLMaterials {

enum class SingleDrawKind : uint8_t {
  kGouraud,   // stage 0 outputs the vertex colour: no texture is read
  kTexture,   // the stages as the state reset left them: texture times vertex colour
  kParticle,  // the reset stages over the white registers: the texture as it is
};

void SingleDrawBlock(const MemberRow& member, QelGLInternal::PCodeData& data, QelGLInternal::StaticData& statics,
                     SingleDrawKind kind);

}  // namespace QelGLMaterials
