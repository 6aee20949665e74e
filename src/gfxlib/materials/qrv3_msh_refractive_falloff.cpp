// The member Qrv3_Msh_Refractive_Falloff: a refracting surface whose refraction falls off towards its silhouette.
#include "gfxlib/materials/members_local.h"
#include "gfxlib/materials/memberunit_local.h"
#include "gfxlib/materials/meshblocks_local.h"

constexpr const char* Qrv3_Msh_Refractive_Falloff_FieldNames[] = {"Parameters",
                                                                  "MVMatrix",
                                                                  "ViewMatrix",
                                                                  "LightSources",
                                                                  "Coordinates",
                                                                  "Colours",
                                                                  "Normals",
                                                                  "UV",
                                                                  "State",
                                                                  "RefractiveTexture",
                                                                  "ProjTextureMatrix",
                                                                  "RefractiveParams",
                                                                  "RefractiveIndexParams",
                                                                  "RenderFlags",
                                                                  "ComputationIndex",
                                                                  "GeomName_MatAnim0",
                                                                  nullptr};
constexpr int32_t Qrv3_Msh_Refractive_Falloff_FieldSizes[] = {16, 64, 64, 112, 6,  4,  3, 4,
                                                              60, 88, 64, 16,  16, 16, 4, 64};

struct GeoPrim_Qrv3_Msh_Refractive_Falloff
    : QelGLInternal::MaterialStatics<GeoPrim_Qrv3_Msh_Refractive_Falloff, 3, 0, 0> {
  static constexpr uint8_t gDefaultPCode[] = {0x03, 0x01, 0x40, 0x02, 0x40, 0x09, 0x58, 0xFF, 0xFF, 0x00, 0x00};
};

namespace QelGLMaterials {
namespace {

constexpr auto& kNames = Qrv3_Msh_Refractive_Falloff_FieldNames;
constexpr MemberAttribute kAttributes[] = {
    FieldArray(GX_VA_POS, SlotOf(kNames, "Coordinates"), 6, GX_POS_XYZ, GX_S16, 8),
    FieldArray(GX_VA_CLR0, SlotOf(kNames, "Colours"), 4, GX_CLR_RGBA, GX_RGBA8, 0),
    FieldArray(GX_VA_NRM, SlotOf(kNames, "Normals"), 3, GX_NRM_XYZ, GX_S8, 6),
    FieldArray(GX_VA_TEX0, SlotOf(kNames, "UV"), 4, GX_TEX_ST, GX_S16, 10)};
static_assert(AttributesFitFields(kNames, Qrv3_Msh_Refractive_Falloff_FieldSizes, kAttributes));
static_assert(SlotOf(kNames, "ComputationIndex") == 14);
constexpr MeshLightingRow kLighting = MeshLightingOf(MeshLighting::kNormalMatrix, LightingTime::kEveryDraw, 0, kNames);
static_assert(HasLightingFields(kLighting));

}  // namespace

const MemberRow kQrv3_Msh_Refractive_Falloff = {
    "Qrv3_Msh_Refractive_Falloff",
    Qrv3_Msh_Refractive_Falloff_FieldNames,
    Qrv3_Msh_Refractive_Falloff_FieldSizes,
    NumFields(kNames),
    kAttributes,
    int(sizeof kAttributes / sizeof kAttributes[0]),
    false,
    1,
    TexCoordsOf(kAttributes),
    VertexMaskOf(kAttributes, false),
    SlotOf(kNames, "ComputationIndex"),
    BlockChoice::kMesh,
    GeoPrim_Qrv3_Msh_Refractive_Falloff::Fill,
    &GeoPrim_Qrv3_Msh_Refractive_Falloff::gStaticData,
    {HookedBlock<kQrv3_Msh_Refractive_Falloff, kRefractiveBlocks>, HookedBlock<kQrv3_Msh_Refractive_Falloff, kRefractiveBlocks>},
    MemberSlotsOf(kNames),
    LoadedTexturesOf(kNames, Qrv3_Msh_Refractive_Falloff_FieldSizes),
    kLighting,
};

}  // namespace QelGLMaterials

QelGL::RenderMethod rm_Qrv3_Msh_Refractive_Falloff(QelGLMaterials::Render<QelGLMaterials::kQrv3_Msh_Refractive_Falloff>,
                                                   Qrv3_Msh_Refractive_Falloff_FieldNames,
                                                   Qrv3_Msh_Refractive_Falloff_FieldSizes,
                                                   "Qrv3_Msh_Refractive_Falloff");
