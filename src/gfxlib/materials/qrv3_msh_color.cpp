// The member Qrv3_Msh_Color: vertex colours lit per vertex.
#include "gfxlib/materials/members_local.h"
#include "gfxlib/materials/memberunit_local.h"
#include "gfxlib/materials/meshblocks_local.h"

// Describes a mesh material that draws vertex colours with irradiance lighting and no texture
// coordinates. Compile-time checks tie the vertex attributes and lighting row to the field tables.
// The MemberRow then gathers them for Render and the hooked blocks.
constexpr const char* Qrv3_Msh_Color_FieldNames[] = {
    "Parameters",       "MVMatrix", "ModelMatrix", "IrradBlock",  "GlobalColorScale", "Coordinates", "VtxColours",
    "DirectNormals",    "State",    "Offset",      "RenderFlags", "FixedAlphaBlend",  "FogTexture",  "FogParams",
    "ComputationIndex", nullptr};
constexpr int32_t Qrv3_Msh_Color_FieldSizes[] = {16, 64, 64, 16, 16, 6, 4, 3, 60, 16, 16, 16, 88, 16, 4};

struct GeoPrim_Qrv3_Msh_Color : QelGLInternal::MaterialStatics<GeoPrim_Qrv3_Msh_Color, 0, 0, 1> {
  static constexpr uint8_t gDefaultPCode[] = {0x06, 0x00, 0x04, 0xFF, 0x00, 0x00, 0x00};
};

namespace QelGLMaterials {
namespace {

constexpr auto& kQrv3_Msh_ColorNames = Qrv3_Msh_Color_FieldNames;
// Positions are three unsigned 16-bit values with 8 fraction bits, so a raw 384 means 1.5. CLR0
// reads VtxColours, whereas CLR1 has no field slot: LitColours marks it as the lighting result.
constexpr MemberAttribute kQrv3_Msh_ColorAttributes[] = {
    FieldArray(GX_VA_POS, SlotOf(kQrv3_Msh_ColorNames, "Coordinates"), 6, GX_POS_XYZ, GX_U16, 8),
    FieldArray(GX_VA_CLR0, SlotOf(kQrv3_Msh_ColorNames, "VtxColours"), 4, GX_CLR_RGBA, GX_RGBA8, 0),
    LitColours(GX_VA_CLR1)};
static_assert(AttributesFitFields(kQrv3_Msh_ColorNames, Qrv3_Msh_Color_FieldSizes, kQrv3_Msh_ColorAttributes));
// Pins the zero-based slot: fourteen fields come before ComputationIndex, so inserting another
// ahead of it stops the build.
static_assert(SlotOf(kQrv3_Msh_ColorNames, "ComputationIndex") == 14);
// Irradiance lighting is timed at state reset, and its fields are looked up in this member's own
// name table.
constexpr MeshLightingRow kQrv3_Msh_ColorLighting =
    MeshLightingOf(MeshLighting::kIrradiance, LightingTime::kStateReset, 1, kQrv3_Msh_ColorNames);
static_assert(HasLightingFields(kQrv3_Msh_ColorLighting));

}  // namespace

// Both block entries hold the same HookedBlock instantiation, so either choice runs kColorBlocks.
const MemberRow kQrv3_Msh_Color = {
    "Qrv3_Msh_Color",
    Qrv3_Msh_Color_FieldNames,
    Qrv3_Msh_Color_FieldSizes,
    NumFields(kQrv3_Msh_ColorNames),
    kQrv3_Msh_ColorAttributes,
    int(sizeof kQrv3_Msh_ColorAttributes / sizeof kQrv3_Msh_ColorAttributes[0]),
    false,
    2,
    TexCoordsOf(kQrv3_Msh_ColorAttributes),
    VertexMaskOf(kQrv3_Msh_ColorAttributes, false),
    SlotOf(kQrv3_Msh_ColorNames, "ComputationIndex"),
    BlockChoice::kMesh,
    GeoPrim_Qrv3_Msh_Color::Fill,
    &GeoPrim_Qrv3_Msh_Color::gStaticData,
    {HookedBlock<kQrv3_Msh_Color, kColorBlocks>, HookedBlock<kQrv3_Msh_Color, kColorBlocks>},
    MemberSlotsOf(kQrv3_Msh_ColorNames),
    LoadedTexturesOf(kQrv3_Msh_ColorNames, Qrv3_Msh_Color_FieldSizes),
    kQrv3_Msh_ColorLighting,
};

}  // namespace QelGLMaterials

QelGL::RenderMethod rm_Qrv3_Msh_Color(QelGLMaterials::Render<QelGLMaterials::kQrv3_Msh_Color>,
                                      Qrv3_Msh_Color_FieldNames, Qrv3_Msh_Color_FieldSizes, "Qrv3_Msh_Color");
