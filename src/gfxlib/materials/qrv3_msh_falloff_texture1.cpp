// The member Qrv3_Msh_Falloff_Texture1: one texture with a colour falling off towards the silhouette.
#include "gfxlib/materials/members_local.h"
#include "gfxlib/materials/memberunit_local.h"
#include "gfxlib/materials/meshblocks_local.h"

// Describes a mesh material with one texture and falloff lighting. The field tables supply slots
// for the vertex attributes and for the lighting row, and static assertions check these links
// during the build. The MemberRow brings them together with the fill function and blocks, and
// Render works from that row.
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
// One size per name, 21 in total, in the same order. The three falloff fields at slots 14 to 16
// take 16 bytes each, and the animation matrix comes last at slot 20 with 64.
constexpr int32_t Qrv3_Msh_Falloff_Texture1_FieldSizes[] = {16, 64, 64, 112, 16, 6,  4,  3,  4, 60, 88,
                                                            16, 16, 16, 16,  16, 16, 88, 16, 4, 64};

// The byte array lives in the derived struct, where the base can find it through its template
// argument. The derived type is still incomplete while the base is instantiated, so such a use has
// to sit in a member that is instantiated later.
struct GeoPrim_Qrv3_Msh_Falloff_Texture1 : QelGLInternal::MaterialStatics<GeoPrim_Qrv3_Msh_Falloff_Texture1, 0, 0, 0> {
  static constexpr uint8_t gDefaultPCode[] = {0x04, 0x00, 0x00, 0x00};
};

namespace QelGLMaterials {
namespace {

constexpr auto& kQrv3_Msh_Falloff_Texture1Names = Qrv3_Msh_Falloff_Texture1_FieldNames;
// Fraction bits differ by attribute. Positions have 8, so raw 256 is 1.0; normals are signed bytes
// with 6, so 64 is 1.0; UV has 10, so 1024 is 1.0 and signed 16-bit values span -32 to just under
// 32. Data packed with another scale would be drawn at the wrong size.
constexpr MemberAttribute kQrv3_Msh_Falloff_Texture1Attributes[] = {
    FieldArray(GX_VA_POS, SlotOf(kQrv3_Msh_Falloff_Texture1Names, "Coordinates"), 6, GX_POS_XYZ, GX_U16, 8),
    FieldArray(GX_VA_CLR0, SlotOf(kQrv3_Msh_Falloff_Texture1Names, "Colours"), 4, GX_CLR_RGBA, GX_RGBA8, 0),
    FieldArray(GX_VA_NRM, SlotOf(kQrv3_Msh_Falloff_Texture1Names, "Normals"), 3, GX_NRM_XYZ, GX_S8, 6),
    FieldArray(GX_VA_TEX0, SlotOf(kQrv3_Msh_Falloff_Texture1Names, "UV"), 4, GX_TEX_ST, GX_S16, 10)};
// Compares the attributes with the declared sizes: for example, three 16-bit coordinates need the
// 6 bytes of Coordinates, and two 16-bit UV values need 4.
static_assert(AttributesFitFields(kQrv3_Msh_Falloff_Texture1Names, Qrv3_Msh_Falloff_Texture1_FieldSizes,
                                  kQrv3_Msh_Falloff_Texture1Attributes));
// ComputationIndex is not the last field here, as GeomName_MatAnim0 follows it, so its slot cannot
// be taken as the field count less one.
static_assert(SlotOf(kQrv3_Msh_Falloff_Texture1Names, "ComputationIndex") == 19);
constexpr MeshLightingRow kQrv3_Msh_Falloff_Texture1Lighting =
    MeshLightingOf(MeshLighting::kFalloff, LightingTime::kStateReset, 0, kQrv3_Msh_Falloff_Texture1Names);
// Keeps a falloff row from being built on a name table that lacks the fields this lighting kind
// requires.
static_assert(HasLightingFields(kQrv3_Msh_Falloff_Texture1Lighting));

}  // namespace

// Texture coordinates and the vertex mask are computed from the attribute table, so a new
// attribute there reaches these entries without a second edit.
const MemberRow kQrv3_Msh_Falloff_Texture1 = {
    "Qrv3_Msh_Falloff_Texture1",
    Qrv3_Msh_Falloff_Texture1_FieldNames,
    Qrv3_Msh_Falloff_Texture1_FieldSizes,
    NumFields(kQrv3_Msh_Falloff_Texture1Names),
    kQrv3_Msh_Falloff_Texture1Attributes,
    int(sizeof kQrv3_Msh_Falloff_Texture1Attributes / sizeof kQrv3_Msh_Falloff_Texture1Attributes[0]),
    false,
    1,
    TexCoordsOf(kQrv3_Msh_Falloff_Texture1Attributes),
    VertexMaskOf(kQrv3_Msh_Falloff_Texture1Attributes, false),
    SlotOf(kQrv3_Msh_Falloff_Texture1Names, "ComputationIndex"),
    BlockChoice::kMesh,
    GeoPrim_Qrv3_Msh_Falloff_Texture1::Fill,
    &GeoPrim_Qrv3_Msh_Falloff_Texture1::gStaticData,
    {HookedBlock<kQrv3_Msh_Falloff_Texture1, kFalloffTexture1Blocks>,
     HookedBlock<kQrv3_Msh_Falloff_Texture1, kFalloffTexture1Blocks>},
    MemberSlotsOf(kQrv3_Msh_Falloff_Texture1Names),
    LoadedTexturesOf(kQrv3_Msh_Falloff_Texture1Names, Qrv3_Msh_Falloff_Texture1_FieldSizes),
    kQrv3_Msh_Falloff_Texture1Lighting,
};

}  // namespace QelGLMaterials

QelGL::RenderMethod rm_Qrv3_Msh_Falloff_Texture1(QelGLMaterials::Render<QelGLMaterials::kQrv3_Msh_Falloff_Texture1>,
                                                 Qrv3_Msh_Falloff_Texture1_FieldNames,
                                                 Qrv3_Msh_Falloff_Texture1_FieldSizes, "Qrv3_Msh_Falloff_Texture1");
