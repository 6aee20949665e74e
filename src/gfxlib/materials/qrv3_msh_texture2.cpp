// The member Qrv3_Msh_Texture2: two textures over the lit vertex colours.
#include "gfxlib/materials/members_local.h"
#include "gfxlib/materials/memberunit_local.h"
#include "gfxlib/materials/meshblocks_local.h"

// Describes a mesh material with two textures and two coordinate streams, fog fields and
// irradiance lighting. Its helper tables have short names, kNames, kAttributes and kLighting,
// which the unnamed namespace keeps private to this source file. They are built in that order,
// because the attributes and the lighting both search the names. The member row then collects them
// with kTexture2Blocks, and Render turns the row into the function of the render method.
constexpr const char* Qrv3_Msh_Texture2_FieldNames[] = {"Parameters",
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
// The first row holds indices 0 to 10 and ends with State, 60. Each field that has Texture in its
// name is 88: indices 11, 12 and 16.
constexpr int32_t Qrv3_Msh_Texture2_FieldSizes[] = {16, 64, 64, 16, 16, 6,  4,  4, 4,  3, 60,
                                                    88, 88, 16, 16, 16, 88, 16, 4, 64, 64};

struct GeoPrim_Qrv3_Msh_Texture2 : QelGLInternal::MaterialStatics<GeoPrim_Qrv3_Msh_Texture2, 0, 0, 1> {
  static constexpr uint8_t gDefaultPCode[] = {0x04, 0x00, 0x04, 0x01, 0x06, 0x00, 0x04, 0xFF, 0x00, 0x00, 0x00};
};

namespace QelGLMaterials {
namespace {

// Bound as a reference to the whole array, so that helpers given kNames can still see its length.
// The short name would clash if this code were put in one source file with another member doing
// the same.
constexpr auto& kNames = Qrv3_Msh_Texture2_FieldNames;
// Colours take one byte for each of the four channels, 4 bytes in all, and need no fraction bits,
// hence the 0. The lit colour goes to GX_VA_CLR1, so it does not replace the stored VtxColours in
// GX_VA_CLR0.
constexpr MemberAttribute kAttributes[] = {
    FieldArray(GX_VA_POS, SlotOf(kNames, "Coordinates"), 6, GX_POS_XYZ, GX_U16, 8),
    FieldArray(GX_VA_CLR0, SlotOf(kNames, "VtxColours"), 4, GX_CLR_RGBA, GX_RGBA8, 0),
    FieldArray(GX_VA_TEX0, SlotOf(kNames, "UV"), 4, GX_TEX_ST, GX_S16, 10),
    FieldArray(GX_VA_TEX1, SlotOf(kNames, "UV1"), 4, GX_TEX_ST, GX_S16, 10), LitColours(GX_VA_CLR1)};
static_assert(AttributesFitFields(kNames, Qrv3_Msh_Texture2_FieldSizes, kAttributes));
// Two more than in Qrv3_Msh_Texture1AnimUV, because UV1 and Texture1 both come before it.
static_assert(SlotOf(kNames, "ComputationIndex") == 18);
constexpr MeshLightingRow kLighting = MeshLightingOf(MeshLighting::kIrradiance, LightingTime::kStateReset, 1, kNames);
static_assert(HasLightingFields(kLighting));

}  // namespace

// HookedBlock takes the row itself as a template argument, so each member gets its own function
// even where block lists are shared.
const MemberRow kQrv3_Msh_Texture2 = {
    "Qrv3_Msh_Texture2",
    Qrv3_Msh_Texture2_FieldNames,
    Qrv3_Msh_Texture2_FieldSizes,
    NumFields(kNames),
    kAttributes,
    int(sizeof kAttributes / sizeof kAttributes[0]),
    false,
    2,
    TexCoordsOf(kAttributes),
    VertexMaskOf(kAttributes, false),
    SlotOf(kNames, "ComputationIndex"),
    BlockChoice::kMesh,
    GeoPrim_Qrv3_Msh_Texture2::Fill,
    &GeoPrim_Qrv3_Msh_Texture2::gStaticData,
    {HookedBlock<kQrv3_Msh_Texture2, kTexture2Blocks>, HookedBlock<kQrv3_Msh_Texture2, kTexture2Blocks>},
    MemberSlotsOf(kNames),
    LoadedTexturesOf(kNames, Qrv3_Msh_Texture2_FieldSizes),
    kLighting,
};

}  // namespace QelGLMaterials

QelGL::RenderMethod rm_Qrv3_Msh_Texture2(QelGLMaterials::Render<QelGLMaterials::kQrv3_Msh_Texture2>,
                                         Qrv3_Msh_Texture2_FieldNames, Qrv3_Msh_Texture2_FieldSizes,
                                         "Qrv3_Msh_Texture2");
