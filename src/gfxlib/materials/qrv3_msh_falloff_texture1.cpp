// The member Qrv3_Msh_Falloff_Texture1: one texture with a colour falling off towards the silhouette.
#include "gfxlib/materials/members_local.h"
#include "gfxlib/materials/memberunit_local.h"
#include "gfxlib/materials/meshblocks_local.h"

constexpr const char* Qrv3_Msh_Falloff_Texture1_FieldNames[] = {"Parameters",
                                                                "MVMatrix",
                                                                "ViewMatrix",
                                                                "LightSources",
                                                                "GlobalColorScale",
                                                                "Coordinates",
                                                                "Colours",
                                                                "Normals",
                                                                "UV",
                                                                "State",
                                                                "Texture",
                                                                "Offset",
                                                                "RenderFlags",
                                                                "FixedAlphaBlend",
                                                                "FalloffCoefficient",
                                                                "StartFalloffColor",
                                                                "EndFalloffColor",
                                                                "FogTexture",
                                                                "FogParams",
                                                                "ComputationIndex",
                                                                "GeomName_MatAnim0",
                                                                nullptr};
constexpr int32_t Qrv3_Msh_Falloff_Texture1_FieldSizes[] = {16, 64, 64, 112, 16, 6,  4,  3,  4, 60, 88,
                                                            16, 16, 16, 16,  16, 16, 88, 16, 4, 64};

struct GeoPrim_Qrv3_Msh_Falloff_Texture1 : QelGLInternal::MaterialStatics<GeoPrim_Qrv3_Msh_Falloff_Texture1, 0, 0, 0> {
  static constexpr uint8_t gDefaultPCode[] = {0x04, 0x00, 0x00, 0x00};
};

namespace QelGLMaterials {
namespace {

constexpr auto& kNames = Qrv3_Msh_Falloff_Texture1_FieldNames;
constexpr MemberAttribute kAttributes[] = {
    FieldArray(GX_VA_POS, SlotOf(kNames, "Coordinates"), 6, GX_POS_XYZ, GX_U16, 8),
    FieldArray(GX_VA_CLR0, SlotOf(kNames, "Colours"), 4, GX_CLR_RGBA, GX_RGBA8, 0),
    FieldArray(GX_VA_NRM, SlotOf(kNames, "Normals"), 3, GX_NRM_XYZ, GX_S8, 6),
    FieldArray(GX_VA_TEX0, SlotOf(kNames, "UV"), 4, GX_TEX_ST, GX_S16, 10)};
static_assert(AttributesFitFields(kNames, Qrv3_Msh_Falloff_Texture1_FieldSizes, kAttributes));
static_assert(SlotOf(kNames, "ComputationIndex") == 19);
constexpr MeshLightingRow kLighting = MeshLightingOf(MeshLighting::kFalloff, LightingTime::kStateReset, 0, kNames);
static_assert(HasLightingFields(kLighting));

}  // namespace

const MemberRow kQrv3_Msh_Falloff_Texture1 = {
    "Qrv3_Msh_Falloff_Texture1",
    Qrv3_Msh_Falloff_Texture1_FieldNames,
    Qrv3_Msh_Falloff_Texture1_FieldSizes,
    NumFields(kNames),
    kAttributes,
    int(sizeof kAttributes / sizeof kAttributes[0]),
    false,
    1,
    TexCoordsOf(kAttributes),
    VertexMaskOf(kAttributes, false),
    SlotOf(kNames, "ComputationIndex"),
    BlockChoice::kMesh,
    GeoPrim_Qrv3_Msh_Falloff_Texture1::Fill,
    &GeoPrim_Qrv3_Msh_Falloff_Texture1::gStaticData,
    {HookedBlock<kQrv3_Msh_Falloff_Texture1, kFalloffTexture1Blocks>, HookedBlock<kQrv3_Msh_Falloff_Texture1, kFalloffTexture1Blocks>},
    MemberSlotsOf(kNames),
    LoadedTexturesOf(kNames, Qrv3_Msh_Falloff_Texture1_FieldSizes),
    kLighting,
};

}  // namespace QelGLMaterials

QelGL::RenderMethod rm_Qrv3_Msh_Falloff_Texture1(QelGLMaterials::Render<QelGLMaterials::kQrv3_Msh_Falloff_Texture1>,
                                                 Qrv3_Msh_Falloff_Texture1_FieldNames,
                                                 Qrv3_Msh_Falloff_Texture1_FieldSizes, "Qrv3_Msh_Falloff_Texture1");
