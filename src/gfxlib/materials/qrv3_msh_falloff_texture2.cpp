// The member Qrv3_Msh_Falloff_Texture2: two textures with a colour falling off towards the silhouette.
#include "gfxlib/materials/members_local.h"
#include "gfxlib/materials/memberunit_local.h"
#include "gfxlib/materials/meshblocks_local.h"

// Describes a mesh material with falloff lighting and two textures, each with its own UV array and
// animation matrix. Names and sizes define the slots, from which the attribute table, the lighting
// row and the loaded-texture entry are derived. The MemberRow passes the results to Render and to
// the kFalloffTexture2Blocks hooks. The assertions in between stop the build if an edited field
// table no longer fits what was derived from it.
constexpr const char* Qrv3_Msh_Falloff_Texture2_FieldNames[] = {"Parameters",
                                                                "MVMatrix",
                                                                "ViewMatrix",
                                                                "LightSources",
                                                                "GlobalColorScale",
                                                                "Coordinates",
                                                                "Colours",
                                                                "Normals",
                                                                "UV",
                                                                "UV1",
                                                                "State",
                                                                "Texture",
                                                                "Texture1",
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
                                                                "GeomName_MatAnim1",
                                                                nullptr};
// The 24 sizes follow the name order. UV1 at slot 9 and Texture1 at slot 12 shift the fields
// behind them, so FalloffCoefficient is at slot 16 and the two matrices are at slots 22 and 23. A
// size left out would pair the later names with their neighbours' sizes.
constexpr int32_t Qrv3_Msh_Falloff_Texture2_FieldSizes[] = {16, 64, 64, 112, 16, 6,  4,  3,  4,  4, 60, 88,
                                                            88, 16, 16, 16,  16, 16, 16, 88, 16, 4, 64, 64};

// The default bytes belong to this struct alone, so changing them leaves other members' statics
// untouched.
struct GeoPrim_Qrv3_Msh_Falloff_Texture2 : QelGLInternal::MaterialStatics<GeoPrim_Qrv3_Msh_Falloff_Texture2, 0, 0, 0> {
  static constexpr uint8_t gDefaultPCode[] = {0x04, 0x00, 0x04, 0x01, 0x00, 0x00};
};

namespace QelGLMaterials {
namespace {

constexpr auto& kQrv3_Msh_Falloff_Texture2Names = Qrv3_Msh_Falloff_Texture2_FieldNames;
// TEX0 and TEX1 read separate arrays, UV at slot 8 and UV1 at slot 9, but share one format. With
// 10 fraction bits a raw 512 is 0.5 in both, so the two sets must be packed to the same scale.
// Normals use 6 fraction bits in signed bytes, which covers -2 to just under 2.
constexpr MemberAttribute kQrv3_Msh_Falloff_Texture2Attributes[] = {
    FieldArray(GX_VA_POS, SlotOf(kQrv3_Msh_Falloff_Texture2Names, "Coordinates"), 6, GX_POS_XYZ, GX_U16, 8),
    FieldArray(GX_VA_CLR0, SlotOf(kQrv3_Msh_Falloff_Texture2Names, "Colours"), 4, GX_CLR_RGBA, GX_RGBA8, 0),
    FieldArray(GX_VA_NRM, SlotOf(kQrv3_Msh_Falloff_Texture2Names, "Normals"), 3, GX_NRM_XYZ, GX_S8, 6),
    FieldArray(GX_VA_TEX0, SlotOf(kQrv3_Msh_Falloff_Texture2Names, "UV"), 4, GX_TEX_ST, GX_S16, 10),
    FieldArray(GX_VA_TEX1, SlotOf(kQrv3_Msh_Falloff_Texture2Names, "UV1"), 4, GX_TEX_ST, GX_S16, 10)};
// Catches an attribute whose element no longer matches its field, such as a Normals size changed
// from the 3 bytes that three signed bytes take.
static_assert(AttributesFitFields(kQrv3_Msh_Falloff_Texture2Names, Qrv3_Msh_Falloff_Texture2_FieldSizes,
                                  kQrv3_Msh_Falloff_Texture2Attributes));
// Two matrix fields follow ComputationIndex, and adding more behind it leaves this check intact; a
// field added before it does not.
static_assert(SlotOf(kQrv3_Msh_Falloff_Texture2Names, "ComputationIndex") == 21);
// The falloff inputs are resolved from this member's names, so their slots may differ from those
// of other falloff members without changing the lighting kind.
constexpr MeshLightingRow kQrv3_Msh_Falloff_Texture2Lighting =
    MeshLightingOf(MeshLighting::kFalloff, LightingTime::kStateReset, 0, kQrv3_Msh_Falloff_Texture2Names);
static_assert(HasLightingFields(kQrv3_Msh_Falloff_Texture2Lighting));

}  // namespace

// The two block entries are the same instantiation, so the choice between them does not alter what
// runs. LoadedTexturesOf takes the sizes as well as the names, which is why both tables must be
// right before this row is built.
const MemberRow kQrv3_Msh_Falloff_Texture2 = {
    "Qrv3_Msh_Falloff_Texture2",
    Qrv3_Msh_Falloff_Texture2_FieldNames,
    Qrv3_Msh_Falloff_Texture2_FieldSizes,
    NumFields(kQrv3_Msh_Falloff_Texture2Names),
    kQrv3_Msh_Falloff_Texture2Attributes,
    int(sizeof kQrv3_Msh_Falloff_Texture2Attributes / sizeof kQrv3_Msh_Falloff_Texture2Attributes[0]),
    false,
    1,
    TexCoordsOf(kQrv3_Msh_Falloff_Texture2Attributes),
    VertexMaskOf(kQrv3_Msh_Falloff_Texture2Attributes, false),
    SlotOf(kQrv3_Msh_Falloff_Texture2Names, "ComputationIndex"),
    BlockChoice::kMesh,
    GeoPrim_Qrv3_Msh_Falloff_Texture2::Fill,
    &GeoPrim_Qrv3_Msh_Falloff_Texture2::gStaticData,
    {HookedBlock<kQrv3_Msh_Falloff_Texture2, kFalloffTexture2Blocks>,
     HookedBlock<kQrv3_Msh_Falloff_Texture2, kFalloffTexture2Blocks>},
    MemberSlotsOf(kQrv3_Msh_Falloff_Texture2Names),
    LoadedTexturesOf(kQrv3_Msh_Falloff_Texture2Names, Qrv3_Msh_Falloff_Texture2_FieldSizes),
    kQrv3_Msh_Falloff_Texture2Lighting,
};

}  // namespace QelGLMaterials

QelGL::RenderMethod rm_Qrv3_Msh_Falloff_Texture2(QelGLMaterials::Render<QelGLMaterials::kQrv3_Msh_Falloff_Texture2>,
                                                 Qrv3_Msh_Falloff_Texture2_FieldNames,
                                                 Qrv3_Msh_Falloff_Texture2_FieldSizes, "Qrv3_Msh_Falloff_Texture2");
