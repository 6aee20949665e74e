// The field tables several world members share: members that differ only in how they load
// their texture matrices or combine their layers read the same fields.
#pragma once

#include <cstdint>

#include "gfxlib/materials/worldframe_local.h"

namespace QelGLMaterials {

// One texture layer: Texture1, Texture1AnimUV and Texture1OneBitAlpha.
inline constexpr const char* kOneLayerFieldNames[] = {"Parameters",
                                                      "MVMatrix",
                                                      "ViewMatrix",
                                                      "Lights",
                                                      "Coordinates",
                                                      "Colours",
                                                      "Normals",
                                                      "UV",
                                                      "State",
                                                      "GeomName_Texture",
                                                      "ProjInfo",
                                                      "GeomName_ProjectiveTexture",
                                                      "GeomName_TextureProjectionMatrix",
                                                      "Offset",
                                                      "RenderFlags",
                                                      "FixedAlphaBlend",
                                                      "FogTexture",
                                                      "FogParams",
                                                      "FadeTexture",
                                                      "FadeParams",
                                                      "GeomName_ActiveLights",
                                                      "GeomName_MatAnim0",
                                                      "GeomName_ComputationIndex",
                                                      nullptr};
// Sizes in bytes, matched to the names by position: 23 sizes for 23 names, the closing null having
// none. A matrix takes 64 (sixteen floats) and a four-word variable 16. The 16 bytes of
// GeomName_ActiveLights hold four 32-bit indices, which is the kMaxHardwareLights that the light
// set-up reads; raising that limit means enlarging this field as well.
inline constexpr int32_t kOneLayerFieldSizes[] = {16, 64, 64, 16, 6,  4,  3,  4,  60, 88, 16, 88,
                                                  64, 16, 16, 16, 88, 16, 88, 16, 16, 64, 4};
// Evaluated while compiling, so a table the check rejects stops the build instead of misplacing
// fields at run time. After inserting a name, insert its size at the same position in the array
// above.
static_assert(AreWorldFields(kOneLayerFieldNames, kOneLayerFieldSizes));

// Two texture layers: Texture2, Texture2AnimUV, Texture1Lightmap and Texture1LightmapAnimUV.
inline constexpr const char* kTwoLayerFieldNames[] = {"Parameters",
                                                      "MVMatrix",
                                                      "ViewMatrix",
                                                      "Lights",
                                                      "Coordinates",
                                                      "Colours",
                                                      "Normals",
                                                      "UV",
                                                      "UV1",
                                                      "State",
                                                      "GeomName_Texture",
                                                      "GeomName_Texture1",
                                                      "Offset",
                                                      "RenderFlags",
                                                      "FixedAlphaBlend",
                                                      "ProjInfo",
                                                      "GeomName_ProjectiveTexture",
                                                      "GeomName_TextureProjectionMatrix",
                                                      "FogTexture",
                                                      "FogParams",
                                                      "FadeTexture",
                                                      "FadeParams",
                                                      "GeomName_ActiveLights",
                                                      "GeomName_MatAnim0",
                                                      "GeomName_MatAnim1",
                                                      "GeomName_ComputationIndex",
                                                      nullptr};
// 26 sizes for 26 names. Beyond the one-layer table there are UV1, GeomName_Texture1 and
// GeomName_MatAnim1, with the sizes of their first-layer counterparts. The order differs too: the
// three projector fields follow FixedAlphaBlend here but precede Offset there. Offset is therefore
// entry 12 in this table and entry 13 in the other, counted from 0, and a position taken from one
// table must not be used with the other.
inline constexpr int32_t kTwoLayerFieldSizes[] = {16, 64, 64, 16, 6,  4,  3,  4,  4,  60, 88, 88, 16,
                                                  16, 16, 16, 88, 64, 88, 16, 88, 16, 16, 64, 64, 4};
// Each table needs its own check, since names and sizes are separate arrays and nothing else here
// ties them together. A field added for all world members has to go into both tables, each time as
// a name and a size.
static_assert(AreWorldFields(kTwoLayerFieldNames, kTwoLayerFieldSizes));

}  // namespace QelGLMaterials
