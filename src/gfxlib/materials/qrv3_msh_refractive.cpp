// The member Qrv3_Msh_Refractive: the frame behind it seen through a refracting surface.
#include "gfxlib/materials/members_local.h"
#include "gfxlib/materials/memberunit_local.h"
#include "gfxlib/materials/meshblocks_local.h"

// Sets out one mesh material as constant tables and turns them into a RenderMethod object. Names
// and sizes share one index, and the attribute and lighting tables look their fields up by name,
// with static_asserts checking the outcome while the code is built. kQrv3_Msh_Refractive gathers
// the tables together with the block functions and the statics of the GeoPrim struct. That row is
// the template argument of Render, and the resulting function goes into rm_Qrv3_Msh_Refractive
// beside the same two field tables.
constexpr const char* Qrv3_Msh_Refractive_FieldNames[] = {"Parameters",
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
// Entry i is the size of the field named at index i above, so the two tables must change together:
// Coordinates is index 4 and its size is the fifth number, 6. The closing nullptr has no size.
constexpr int32_t Qrv3_Msh_Refractive_FieldSizes[] = {16, 64, 64, 112, 6, 4, 3, 4, 60, 88, 64, 16, 16, 16, 4, 64};

struct GeoPrim_Qrv3_Msh_Refractive : QelGLInternal::MaterialStatics<GeoPrim_Qrv3_Msh_Refractive, 3, 0, 0> {
  static constexpr uint8_t gDefaultPCode[] = {0x03, 0x01, 0x40, 0x02, 0x40, 0x09, 0x58, 0xFF, 0xFF, 0x00, 0x00};
};

namespace QelGLMaterials {
namespace {

constexpr auto& kQrv3_Msh_RefractiveNames = Qrv3_Msh_Refractive_FieldNames;
// Positions are three signed 16-bit numbers, hence 6 bytes, with 8 fraction bits: a stored 256
// means 1.0 and a stored -128 means -0.5.
constexpr MemberAttribute kQrv3_Msh_RefractiveAttributes[] = {
    FieldArray(GX_VA_POS, SlotOf(kQrv3_Msh_RefractiveNames, "Coordinates"), 6, GX_POS_XYZ, GX_S16, 8),
    FieldArray(GX_VA_CLR0, SlotOf(kQrv3_Msh_RefractiveNames, "Colours"), 4, GX_CLR_RGBA, GX_RGBA8, 0),
    FieldArray(GX_VA_NRM, SlotOf(kQrv3_Msh_RefractiveNames, "Normals"), 3, GX_NRM_XYZ, GX_S8, 6),
    FieldArray(GX_VA_TEX0, SlotOf(kQrv3_Msh_RefractiveNames, "UV"), 4, GX_TEX_ST, GX_S16, 10)};
static_assert(AttributesFitFields(kQrv3_Msh_RefractiveNames, Qrv3_Msh_Refractive_FieldSizes,
                                  kQrv3_Msh_RefractiveAttributes));
// Pins the slot: adding or removing a name before ComputationIndex stops the build here, until the
// number is changed on purpose.
static_assert(SlotOf(kQrv3_Msh_RefractiveNames, "ComputationIndex") == 14);
constexpr MeshLightingRow kQrv3_Msh_RefractiveLighting =
    MeshLightingOf(MeshLighting::kNormalMatrix, LightingTime::kEveryDraw, 0, kQrv3_Msh_RefractiveNames);
static_assert(HasLightingFields(kQrv3_Msh_RefractiveLighting));

}  // namespace

// The entries fill MemberRow by position, so their order has to follow that type. Both HookedBlock
// entries are the same function, which gives either choice the same blocks.
const MemberRow kQrv3_Msh_Refractive = {
    "Qrv3_Msh_Refractive",
    Qrv3_Msh_Refractive_FieldNames,
    Qrv3_Msh_Refractive_FieldSizes,
    NumFields(kQrv3_Msh_RefractiveNames),
    kQrv3_Msh_RefractiveAttributes,
    int(sizeof kQrv3_Msh_RefractiveAttributes / sizeof kQrv3_Msh_RefractiveAttributes[0]),
    false,
    1,
    TexCoordsOf(kQrv3_Msh_RefractiveAttributes),
    VertexMaskOf(kQrv3_Msh_RefractiveAttributes, false),
    SlotOf(kQrv3_Msh_RefractiveNames, "ComputationIndex"),
    BlockChoice::kMesh,
    GeoPrim_Qrv3_Msh_Refractive::Fill,
    &GeoPrim_Qrv3_Msh_Refractive::gStaticData,
    {HookedBlock<kQrv3_Msh_Refractive, kRefractiveBlocks>, HookedBlock<kQrv3_Msh_Refractive, kRefractiveBlocks>},
    MemberSlotsOf(kQrv3_Msh_RefractiveNames),
    LoadedTexturesOf(kQrv3_Msh_RefractiveNames, Qrv3_Msh_Refractive_FieldSizes),
    kQrv3_Msh_RefractiveLighting,
};

}  // namespace QelGLMaterials

// Stands outside the namespace, hence the qualified names.
QelGL::RenderMethod rm_Qrv3_Msh_Refractive(QelGLMaterials::Render<QelGLMaterials::kQrv3_Msh_Refractive>,
                                           Qrv3_Msh_Refractive_FieldNames, Qrv3_Msh_Refractive_FieldSizes,
                                           "Qrv3_Msh_Refractive");
