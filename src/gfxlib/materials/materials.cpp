/*
 * Ties the separately compiled render methods to a program by taking the address of each one. The
 * declarations name objects defined in other units, the table turns them into link-time
 * references, and ReferenceAll walks the table and counts its entries. Nothing here draws or
 * changes a render method.
 */
#include "gfxlib/materials/materials.h"

#include "gfxlib/rendermethod.h"

// These stand in the global namespace, where the objects are defined; inside QelGLMaterials they
// would name different objects and fail to link. A new member needs its declaration here and an
// entry in kMembers as well: a declaration by itself creates no reference, so a linker could leave
// the member's unit in the library.
extern QelGL::RenderMethod rm_Qrv3_Cpt_Color;
extern QelGL::RenderMethod rm_Qrv3_Cpt_Texture1;
extern QelGL::RenderMethod rm_Qrv3_Cpt_Texture1OneBitAlpha;
extern QelGL::RenderMethod rm_Qrv3_Cpt_Texture1AnimUV;
extern QelGL::RenderMethod rm_Qrv3_Cpt_Texture1Lightmap;
extern QelGL::RenderMethod rm_Qrv3_Cpt_Texture1LightmapAnimUV;
extern QelGL::RenderMethod rm_Qrv3_Cpt_Texture1Envmap;
extern QelGL::RenderMethod rm_Qrv3_Cpt_Texture2Envmap;
extern QelGL::RenderMethod rm_Qrv3_Cpt_Texture2;
extern QelGL::RenderMethod rm_Qrv3_Cpt_Texture2AnimUV;
extern QelGL::RenderMethod rm_Qrv3_Cpt_Texture2Lightmap;
extern QelGL::RenderMethod rm_Qrv3_Cpt_Falloff_Texture1;
extern QelGL::RenderMethod rm_Qrv3_Cpt_Falloff_Texture2;
extern QelGL::RenderMethod rm_Qrv3_Cpt_Falloff_Texture1Envmap;
extern QelGL::RenderMethod rm_Qrv3_Msh_Color;
extern QelGL::RenderMethod rm_Qrv3_Msh_Refractive;
extern QelGL::RenderMethod rm_Qrv3_Msh_Refractive_Falloff;
extern QelGL::RenderMethod rm_Qrv3_Msh_Refractive_Texture1;
extern QelGL::RenderMethod rm_Qrv3_Msh_Refractive_Texture1Lightmap;
extern QelGL::RenderMethod rm_Qrv3_Msh_Texture1;
extern QelGL::RenderMethod rm_Qrv3_Msh_Texture1AnimUV;
extern QelGL::RenderMethod rm_Qrv3_Msh_Texture1Lightmap;
extern QelGL::RenderMethod rm_Qrv3_Msh_Texture2;
extern QelGL::RenderMethod rm_Qrv3_Msh_Texture2AnimUV;
extern QelGL::RenderMethod rm_Qrv3_Msh_Texture2Lightmap;
extern QelGL::RenderMethod rm_Qrv3_Msh_Texture1Envmap;
extern QelGL::RenderMethod rm_Qrv3_Msh_Texture2Envmap;
extern QelGL::RenderMethod rm_Qrv3_Msh_Falloff_Texture1;
extern QelGL::RenderMethod rm_Qrv3_Msh_Falloff_Texture2;
extern QelGL::RenderMethod rm_Qrv3_Msh_Falloff_Texture1Envmap;
extern QelGL::RenderMethod rm_Qrv3_Msh_Glow;
extern QelGL::RenderMethod rm_Qrv3_Skin_LitTextureObjectFog;
extern QelGL::RenderMethod rm_Qrv3_PlayerSkin_LitTextureObjectFog;
extern QelGL::RenderMethod rm_Particle;
extern QelGL::RenderMethod rm_TextureVyx;
extern QelGL::RenderMethod rm_GouraudVyx;
extern QelGL::RenderMethod rm_SingleDrawGouraud;
extern QelGL::RenderMethod rm_SingleDrawTexture;

namespace QelGLMaterials {

namespace {

// Kept in the object even when an optimiser folds ReferenceAll's reads away: its relocations are
// what pull each member's unit out of the library into a program.
[[gnu::used]] QelGL::RenderMethod* const kMembers[] = {
    &rm_Qrv3_Cpt_Color,
    &rm_Qrv3_Cpt_Texture1,
    &rm_Qrv3_Cpt_Texture1OneBitAlpha,
    &rm_Qrv3_Cpt_Texture1AnimUV,
    &rm_Qrv3_Cpt_Texture1Lightmap,
    &rm_Qrv3_Cpt_Texture1LightmapAnimUV,
    &rm_Qrv3_Cpt_Texture1Envmap,
    &rm_Qrv3_Cpt_Texture2Envmap,
    &rm_Qrv3_Cpt_Texture2,
    &rm_Qrv3_Cpt_Texture2AnimUV,
    &rm_Qrv3_Cpt_Texture2Lightmap,
    &rm_Qrv3_Cpt_Falloff_Texture1,
    &rm_Qrv3_Cpt_Falloff_Texture2,
    &rm_Qrv3_Cpt_Falloff_Texture1Envmap,
    &rm_Qrv3_Msh_Color,
    &rm_Qrv3_Msh_Refractive,
    &rm_Qrv3_Msh_Refractive_Falloff,
    &rm_Qrv3_Msh_Refractive_Texture1,
    &rm_Qrv3_Msh_Refractive_Texture1Lightmap,
    &rm_Qrv3_Msh_Texture1,
    &rm_Qrv3_Msh_Texture1AnimUV,
    &rm_Qrv3_Msh_Texture1Lightmap,
    &rm_Qrv3_Msh_Texture2,
    &rm_Qrv3_Msh_Texture2AnimUV,
    &rm_Qrv3_Msh_Texture2Lightmap,
    &rm_Qrv3_Msh_Texture1Envmap,
    &rm_Qrv3_Msh_Texture2Envmap,
    &rm_Qrv3_Msh_Falloff_Texture1,
    &rm_Qrv3_Msh_Falloff_Texture2,
    &rm_Qrv3_Msh_Falloff_Texture1Envmap,
    &rm_Qrv3_Msh_Glow,
    &rm_Qrv3_Skin_LitTextureObjectFog,
    &rm_Qrv3_PlayerSkin_LitTextureObjectFog,
    &rm_Particle,
    &rm_TextureVyx,
    &rm_GouraudVyx,
    &rm_SingleDrawGouraud,
    &rm_SingleDrawTexture,
};

}  // namespace

// Returns the number of table entries, 38 as the table stands. A call from the program also gives
// the linker a reason to take this unit out of a static library, and the table's references then
// bring in the members.
int ReferenceAll() {
  int n = 0;
  for (QelGL::RenderMethod* m : kMembers) {
    // The pointer itself is volatile, not the object it points to, so the compiler must perform
    // this store and the read below. Without that it could reduce the loop to a constant, as the
    // address of an object is known not to be null.
    QelGL::RenderMethod* volatile kept = m;
    n += kept != nullptr;
  }
  return n;
}

}  // namespace QelGLMaterials
