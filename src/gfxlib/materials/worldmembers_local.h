// The descriptions of the fourteen world members, each defined in its own unit.
#pragma once

#include "gfxlib/materials/worldframe_local.h"

namespace QelGLMaterials {

// A namespace-scope const is local to its unit by default. These extern declarations give the
// descriptions external linkage, so a defining unit must see them (or write extern itself) for the
// table below to link.
extern const WorldMember kQrv3_Cpt_Color;
extern const WorldMember kQrv3_Cpt_Texture1;
extern const WorldMember kQrv3_Cpt_Texture1OneBitAlpha;
extern const WorldMember kQrv3_Cpt_Texture1AnimUV;
extern const WorldMember kQrv3_Cpt_Texture1Lightmap;
extern const WorldMember kQrv3_Cpt_Texture1LightmapAnimUV;
extern const WorldMember kQrv3_Cpt_Texture1Envmap;
extern const WorldMember kQrv3_Cpt_Texture2;
extern const WorldMember kQrv3_Cpt_Texture2AnimUV;
extern const WorldMember kQrv3_Cpt_Texture2Lightmap;
extern const WorldMember kQrv3_Cpt_Texture2Envmap;
extern const WorldMember kQrv3_Cpt_Falloff_Texture1;
extern const WorldMember kQrv3_Cpt_Falloff_Texture2;
extern const WorldMember kQrv3_Cpt_Falloff_Texture1Envmap;

// Holds addresses, not copies, so the table needs no member to be initialised first. A new member
// needs both a declaration above and an entry here.
inline const WorldMember* const kWorldMembers[] = {
    &kQrv3_Cpt_Color,
    &kQrv3_Cpt_Texture1,
    &kQrv3_Cpt_Texture1OneBitAlpha,
    &kQrv3_Cpt_Texture1AnimUV,
    &kQrv3_Cpt_Texture1Lightmap,
    &kQrv3_Cpt_Texture1LightmapAnimUV,
    &kQrv3_Cpt_Texture1Envmap,
    &kQrv3_Cpt_Texture2,
    &kQrv3_Cpt_Texture2AnimUV,
    &kQrv3_Cpt_Texture2Lightmap,
    &kQrv3_Cpt_Texture2Envmap,
    &kQrv3_Cpt_Falloff_Texture1,
    &kQrv3_Cpt_Falloff_Texture2,
    &kQrv3_Cpt_Falloff_Texture1Envmap,
};
// Follows the table's length by itself.
inline constexpr int kNumWorldMembers = int(sizeof kWorldMembers / sizeof kWorldMembers[0]);

}  // namespace QelGLMaterials
