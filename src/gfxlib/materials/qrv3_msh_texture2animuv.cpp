// The member Qrv3_Msh_Texture2AnimUV: two textures with animated coordinates over the lit vertex colours.
#include "gfxlib/materials/members_local.h"
#include "gfxlib/materials/memberunit_local.h"
#include "gfxlib/materials/meshblocks_local.h"

// Describes a two-texture mesh material whose fields, sizes, vertex formats and lighting choice
// equal those of Qrv3_Msh_Texture2. What sets it apart in the row, besides its names and its own
// statics, is the block list, kTexture2AnimUVBlocks. As before, the tables are built from the
// field names, checked during the build, gathered in the member row and handed through Render to
// the render method. A layout change meant for both members has to be made in both places.
constexpr const char* Qrv3_Msh_Texture2AnimUV_FieldNames[] = {"Parameters",
                                                              "MVMatrix",
                                                              "ModelMatrix",
                                                              "IrradBlock",
                                                              "GlobalColorScale",
                                                              "Coordinates",
                                                              "VtxColours",
                                                              "UV",
                                                              "UV1",
                                                              "DirectNormals",
                                                              "State",
                                                              "Texture",
                                                              "Texture1",
                                                              "Offset",
                                                              "RenderFlags",
                                                              "FixedAlphaBlend",
                                                              "FogTexture",
                                                              "FogParams",
                                                              "ComputationIndex",
                                                              "GeomName_MatAnim0",
                                                              "GeomName_MatAnim1",
                                                              nullptr};
// Holds 21 sizes for 22 name entries, the last of those being the nullptr. The two closing 64s are
// GeomName_MatAnim0 and GeomName_MatAnim1, one for each coordinate stream's worth of fields.
constexpr int32_t Qrv3_Msh_Texture2AnimUV_FieldSizes[] = {16, 64, 64, 16, 16, 6,  4,  4, 4,  3, 60,
                                                          88, 88, 16, 16, 16, 88, 16, 4, 64, 64};

// Separate from GeoPrim_Qrv3_Msh_Texture2 although the numbers and bytes are equal: the base is
// instantiated on this type, so the two members do not share one instantiation.
struct GeoPrim_Qrv3_Msh_Texture2AnimUV : QelGLInternal::MaterialStatics<GeoPrim_Qrv3_Msh_Texture2AnimUV, 0, 0, 1> {
  static constexpr uint8_t gDefaultPCode[] = {0x04, 0x00, 0x04, 0x01, 0x06, 0x00, 0x04, 0xFF, 0x00, 0x00, 0x00};
};

namespace QelGLMaterials {
namespace {

constexpr auto& kQrv3_Msh_Texture2AnimUVNames = Qrv3_Msh_Texture2AnimUV_FieldNames;
// Positions are unsigned with 8 fraction bits: 384 means 1.5, and nothing below 0 can be stored.
// Texture coordinates are signed with 10, so -1024 means -1.0. The formats differ in both sign and
// scale, so the numbers of one stream cannot be reused for the other.
constexpr MemberAttribute kQrv3_Msh_Texture2AnimUVAttributes[] = {
    FieldArray(GX_VA_POS, SlotOf(kQrv3_Msh_Texture2AnimUVNames, "Coordinates"), 6, GX_POS_XYZ, GX_U16, 8),
    FieldArray(GX_VA_CLR0, SlotOf(kQrv3_Msh_Texture2AnimUVNames, "VtxColours"), 4, GX_CLR_RGBA, GX_RGBA8, 0),
    FieldArray(GX_VA_TEX0, SlotOf(kQrv3_Msh_Texture2AnimUVNames, "UV"), 4, GX_TEX_ST, GX_S16, 10),
    FieldArray(GX_VA_TEX1, SlotOf(kQrv3_Msh_Texture2AnimUVNames, "UV1"), 4, GX_TEX_ST, GX_S16, 10),
    LitColours(GX_VA_CLR1)};
// Each element size in the attributes repeats a number from the size table, such as 6 for
// Coordinates at index 5. This check guards that repetition.
static_assert(AttributesFitFields(kQrv3_Msh_Texture2AnimUVNames, Qrv3_Msh_Texture2AnimUV_FieldSizes,
                                  kQrv3_Msh_Texture2AnimUVAttributes));
// A literal on purpose: the row looks the slot up by name and would follow a moved field silently,
// whereas this line makes the move visible.
static_assert(SlotOf(kQrv3_Msh_Texture2AnimUVNames, "ComputationIndex") == 18);
// Lighting is tied to kStateReset, so code that changes lighting inputs between draws should not
// count on the timing that the kEveryDraw members have.
constexpr MeshLightingRow kQrv3_Msh_Texture2AnimUVLighting =
    MeshLightingOf(MeshLighting::kIrradiance, LightingTime::kStateReset, 1, kQrv3_Msh_Texture2AnimUVNames);
static_assert(HasLightingFields(kQrv3_Msh_Texture2AnimUVLighting));

}  // namespace

// Both function entries use the same block list, so a change to kTexture2AnimUVBlocks applies to
// either one. The first entry repeats the name given to the render method below.
const MemberRow kQrv3_Msh_Texture2AnimUV = {
    "Qrv3_Msh_Texture2AnimUV",
    Qrv3_Msh_Texture2AnimUV_FieldNames,
    Qrv3_Msh_Texture2AnimUV_FieldSizes,
    NumFields(kQrv3_Msh_Texture2AnimUVNames),
    kQrv3_Msh_Texture2AnimUVAttributes,
    int(sizeof kQrv3_Msh_Texture2AnimUVAttributes / sizeof kQrv3_Msh_Texture2AnimUVAttributes[0]),
    false,
    2,
    TexCoordsOf(kQrv3_Msh_Texture2AnimUVAttributes),
    VertexMaskOf(kQrv3_Msh_Texture2AnimUVAttributes, false),
    SlotOf(kQrv3_Msh_Texture2AnimUVNames, "ComputationIndex"),
    BlockChoice::kMesh,
    GeoPrim_Qrv3_Msh_Texture2AnimUV::Fill,
    &GeoPrim_Qrv3_Msh_Texture2AnimUV::gStaticData,
    {HookedBlock<kQrv3_Msh_Texture2AnimUV, kTexture2AnimUVBlocks>,
     HookedBlock<kQrv3_Msh_Texture2AnimUV, kTexture2AnimUVBlocks>},
    MemberSlotsOf(kQrv3_Msh_Texture2AnimUVNames),
    LoadedTexturesOf(kQrv3_Msh_Texture2AnimUVNames, Qrv3_Msh_Texture2AnimUV_FieldSizes),
    kQrv3_Msh_Texture2AnimUVLighting,
};

}  // namespace QelGLMaterials

// Render is instantiated on this row, so this member has a function distinct from that of
// Qrv3_Msh_Texture2 in spite of the equal layout.
QelGL::RenderMethod rm_Qrv3_Msh_Texture2AnimUV(QelGLMaterials::Render<QelGLMaterials::kQrv3_Msh_Texture2AnimUV>,
                                               Qrv3_Msh_Texture2AnimUV_FieldNames, Qrv3_Msh_Texture2AnimUV_FieldSizes,
                                               "Qrv3_Msh_Texture2AnimUV");
