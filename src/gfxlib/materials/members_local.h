// The rows of the mesh, skinned, single-draw, particle and UI members, each defined in its own unit.
#pragma once

#include "gfxlib/materials/memberframe_local.h"

namespace QelGLMaterials {

// A const object at namespace scope is local to its unit unless declared extern. These
// declarations give the rows external linkage, so a unit that defines one should include this
// header or write extern itself; otherwise the pointers in kMemberRows find no definition at link
// time.
extern const MemberRow kQrv3_Msh_Color;
extern const MemberRow kQrv3_Msh_Refractive;
extern const MemberRow kQrv3_Msh_Refractive_Falloff;
extern const MemberRow kQrv3_Msh_Refractive_Texture1;
extern const MemberRow kQrv3_Msh_Refractive_Texture1Lightmap;
extern const MemberRow kQrv3_Msh_Texture1;
extern const MemberRow kQrv3_Msh_Texture1AnimUV;
extern const MemberRow kQrv3_Msh_Texture1Lightmap;
extern const MemberRow kQrv3_Msh_Texture2;
extern const MemberRow kQrv3_Msh_Texture2AnimUV;
extern const MemberRow kQrv3_Msh_Texture2Lightmap;
extern const MemberRow kQrv3_Msh_Texture1Envmap;
extern const MemberRow kQrv3_Msh_Texture2Envmap;
extern const MemberRow kQrv3_Msh_Falloff_Texture1;
extern const MemberRow kQrv3_Msh_Falloff_Texture2;
extern const MemberRow kQrv3_Msh_Falloff_Texture1Envmap;
extern const MemberRow kQrv3_Msh_Glow;
extern const MemberRow kQrv3_Skin_LitTextureObjectFog;
extern const MemberRow kQrv3_PlayerSkin_LitTextureObjectFog;
extern const MemberRow kSingleDrawGouraud;
extern const MemberRow kSingleDrawTexture;
extern const MemberRow kParticle;
extern const MemberRow kTextureVyx;
extern const MemberRow kGouraudVyx;

// Holds addresses only, so it is ready before any row's own initialiser has run. A new member
// needs its declaration above and an entry here; the compiler does not notice if the entry is
// forgotten. A unit that uses the array needs the definition of every row in it.
inline const MemberRow* const kMemberRows[] = {
    &kQrv3_Msh_Color,
    &kQrv3_Msh_Refractive,
    &kQrv3_Msh_Refractive_Falloff,
    &kQrv3_Msh_Refractive_Texture1,
    &kQrv3_Msh_Refractive_Texture1Lightmap,
    &kQrv3_Msh_Texture1,
    &kQrv3_Msh_Texture1AnimUV,
    &kQrv3_Msh_Texture1Lightmap,
    &kQrv3_Msh_Texture2,
    &kQrv3_Msh_Texture2AnimUV,
    &kQrv3_Msh_Texture2Lightmap,
    &kQrv3_Msh_Texture1Envmap,
    &kQrv3_Msh_Texture2Envmap,
    &kQrv3_Msh_Falloff_Texture1,
    &kQrv3_Msh_Falloff_Texture2,
    &kQrv3_Msh_Falloff_Texture1Envmap,
    &kQrv3_Msh_Glow,
    &kQrv3_Skin_LitTextureObjectFog,
    &kQrv3_PlayerSkin_LitTextureObjectFog,
    &kSingleDrawGouraud,
    &kSingleDrawTexture,
    &kParticle,
    &kTextureVyx,
    &kGouraudVyx,
};
// Follows the array by itself: 24 pointers divided by the size of one give 24.
inline constexpr int kNumMemberRows = int(sizeof kMemberRows / sizeof kMemberRows[0]);

}  // namespace QelGLMaterials
