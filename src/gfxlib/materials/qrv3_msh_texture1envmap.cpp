// The member Qrv3_Msh_Texture1Envmap: one texture and an environment map over the lit vertex colours.
#include "gfxlib/materials/members_local.h"
#include "gfxlib/materials/memberunit_local.h"
#include "gfxlib/materials/meshblocks_local.h"

constexpr const char* Qrv3_Msh_Texture1Envmap_FieldNames[] = {"Parameters",       "MVMatrix",
                                                              "ViewMatrix",       "ModelMatrix",
                                                              "IrradBlock",       "GlobalColorScale",
                                                              "Coordinates",      "VtxColours",
                                                              "Normals",          "UV",
                                                              "DirectNormals",    "State",
                                                              "Texture",          "Texture1",
                                                              "SplayTexture",     "Offset",
                                                              "RenderFlags",      "FixedAlphaBlend",
                                                              "FogTexture",       "FogParams",
                                                              "ComputationIndex", "GeomName_MatAnim0",
                                                              "EnvMapType",       nullptr};
constexpr int32_t Qrv3_Msh_Texture1Envmap_FieldSizes[] = {16, 64, 64, 64, 16, 16, 6,  4,  3, 4,  3, 60,
                                                          88, 88, 88, 16, 16, 16, 88, 16, 4, 64, 16};

struct GeoPrim_Qrv3_Msh_Texture1Envmap : QelGLInternal::MaterialStatics<GeoPrim_Qrv3_Msh_Texture1Envmap, 0, 0, 1> {
  static constexpr uint8_t gDefaultPCode[] = {0x04, 0x00, 0x04, 0x01, 0x06, 0x00, 0x04, 0xFF, 0x00, 0x00, 0x00};
};

namespace QelGLMaterials {
namespace {

constexpr auto& kNames = Qrv3_Msh_Texture1Envmap_FieldNames;
constexpr MemberAttribute kAttributes[] = {
    FieldArray(GX_VA_POS, SlotOf(kNames, "Coordinates"), 6, GX_POS_XYZ, GX_U16, 8),
    FieldArray(GX_VA_CLR0, SlotOf(kNames, "VtxColours"), 4, GX_CLR_RGBA, GX_RGBA8, 0),
    FieldArray(GX_VA_NRM, SlotOf(kNames, "Normals"), 3, GX_NRM_XYZ, GX_S8, 6),
    FieldArray(GX_VA_TEX0, SlotOf(kNames, "UV"), 4, GX_TEX_ST, GX_S16, 10), LitColours(GX_VA_CLR1)};
static_assert(AttributesFitFields(kNames, Qrv3_Msh_Texture1Envmap_FieldSizes, kAttributes));
static_assert(SlotOf(kNames, "ComputationIndex") == 20);
constexpr MeshLightingRow kLighting = MeshLightingOf(MeshLighting::kIrradiance, LightingTime::kStateReset, 0, kNames);
static_assert(HasLightingFields(kLighting));

}  // namespace

const MemberRow kQrv3_Msh_Texture1Envmap = {
    "Qrv3_Msh_Texture1Envmap",
    Qrv3_Msh_Texture1Envmap_FieldNames,
    Qrv3_Msh_Texture1Envmap_FieldSizes,
    NumFields(kNames),
    kAttributes,
    int(sizeof kAttributes / sizeof kAttributes[0]),
    false,
    2,
    TexCoordsOf(kAttributes),
    VertexMaskOf(kAttributes, false),
    SlotOf(kNames, "ComputationIndex"),
    BlockChoice::kMesh,
    GeoPrim_Qrv3_Msh_Texture1Envmap::Fill,
    &GeoPrim_Qrv3_Msh_Texture1Envmap::gStaticData,
    {HookedBlock<kQrv3_Msh_Texture1Envmap, kTexture1EnvmapBlocks>, HookedBlock<kQrv3_Msh_Texture1Envmap, kTexture1EnvmapBlocks>},
    MemberSlotsOf(kNames),
    LoadedTexturesOf(kNames, Qrv3_Msh_Texture1Envmap_FieldSizes),
    kLighting,
};

}  // namespace QelGLMaterials

QelGL::RenderMethod rm_Qrv3_Msh_Texture1Envmap(QelGLMaterials::Render<QelGLMaterials::kQrv3_Msh_Texture1Envmap>,
                                               Qrv3_Msh_Texture1Envmap_FieldNames, Qrv3_Msh_Texture1Envmap_FieldSizes,
                                               "Qrv3_Msh_Texture1Envmap");
