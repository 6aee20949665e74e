// The member Qrv3_Msh_Texture1AnimUV: one texture with animated coordinates over the lit vertex colours.
#include "gfxlib/materials/members_local.h"
#include "gfxlib/materials/memberunit_local.h"
#include "gfxlib/materials/meshblocks_local.h"

// Defines a single-texture mesh material with fog fields and irradiance lighting, from constant
// tables up to the finished render method. The attribute list ties three vertex streams to named
// fields and adds a lit colour that has no field of its own. Lighting is tied to a state reset
// here and not to every draw, as it is in the refractive members. The coordinate animation is not
// in these tables: the row reaches the drawing steps through kTexture1AnimUVBlocks.
constexpr const char* Qrv3_Msh_Texture1AnimUV_FieldNames[] = {"Parameters",
                                                              "MVMatrix",
                                                              "ModelMatrix",
                                                              "IrradBlock",
                                                              "GlobalColorScale",
                                                              "Coordinates",
                                                              "VtxColours",
                                                              "UV",
                                                              "DirectNormals",
                                                              "State",
                                                              "Texture",
                                                              "Offset",
                                                              "RenderFlags",
                                                              "FixedAlphaBlend",
                                                              "FogTexture",
                                                              "FogParams",
                                                              "ComputationIndex",
                                                              "GeomName_MatAnim0",
                                                              nullptr};
// Two entries are 88, Texture at index 10 and FogTexture at index 14. LoadedTexturesOf gets this
// table as well as the names, so a wrong size here can also affect which textures the row lists.
constexpr int32_t Qrv3_Msh_Texture1AnimUV_FieldSizes[] = {16, 64, 64, 16, 16, 6,  4,  4, 3,
                                                          60, 88, 16, 16, 16, 88, 16, 4, 64};

// Must keep a name of its own across the program, because a struct at global scope is not private
// to its source file.
struct GeoPrim_Qrv3_Msh_Texture1AnimUV : QelGLInternal::MaterialStatics<GeoPrim_Qrv3_Msh_Texture1AnimUV, 0, 0, 1> {
  static constexpr uint8_t gDefaultPCode[] = {0x04, 0x00, 0x06, 0x00, 0x04, 0xFF, 0x00, 0x00, 0x00};
};

namespace QelGLMaterials {
namespace {

constexpr auto& kQrv3_Msh_Texture1AnimUVNames = Qrv3_Msh_Texture1AnimUV_FieldNames;
constexpr MemberAttribute kQrv3_Msh_Texture1AnimUVAttributes[] = {
    FieldArray(GX_VA_POS, SlotOf(kQrv3_Msh_Texture1AnimUVNames, "Coordinates"), 6, GX_POS_XYZ, GX_U16, 8),
    FieldArray(GX_VA_CLR0, SlotOf(kQrv3_Msh_Texture1AnimUVNames, "VtxColours"), 4, GX_CLR_RGBA, GX_RGBA8, 0),
    FieldArray(GX_VA_TEX0, SlotOf(kQrv3_Msh_Texture1AnimUVNames, "UV"), 4, GX_TEX_ST, GX_S16, 10),
    LitColours(GX_VA_CLR1)};
static_assert(AttributesFitFields(kQrv3_Msh_Texture1AnimUVNames, Qrv3_Msh_Texture1AnimUV_FieldSizes,
                                  kQrv3_Msh_Texture1AnimUVAttributes));
// The 16 names from Parameters to FogParams come before it, which makes its index 16. Fields added
// after it, next to GeomName_MatAnim0, leave this check untouched.
static_assert(SlotOf(kQrv3_Msh_Texture1AnimUVNames, "ComputationIndex") == 16);
// The name table is passed in so that the lighting fields are found by name; the assert below
// refuses a row whose fields were not found.
constexpr MeshLightingRow kQrv3_Msh_Texture1AnimUVLighting =
    MeshLightingOf(MeshLighting::kIrradiance, LightingTime::kStateReset, 1, kQrv3_Msh_Texture1AnimUVNames);
static_assert(HasLightingFields(kQrv3_Msh_Texture1AnimUVLighting));

}  // namespace

// Slots, vertex mask and texture list are computed from the tables above and not typed in, so a
// new field or attribute needs no second edit here.
const MemberRow kQrv3_Msh_Texture1AnimUV = {
    "Qrv3_Msh_Texture1AnimUV",
    Qrv3_Msh_Texture1AnimUV_FieldNames,
    Qrv3_Msh_Texture1AnimUV_FieldSizes,
    NumFields(kQrv3_Msh_Texture1AnimUVNames),
    kQrv3_Msh_Texture1AnimUVAttributes,
    int(sizeof kQrv3_Msh_Texture1AnimUVAttributes / sizeof kQrv3_Msh_Texture1AnimUVAttributes[0]),
    false,
    2,
    TexCoordsOf(kQrv3_Msh_Texture1AnimUVAttributes),
    VertexMaskOf(kQrv3_Msh_Texture1AnimUVAttributes, false),
    SlotOf(kQrv3_Msh_Texture1AnimUVNames, "ComputationIndex"),
    BlockChoice::kMesh,
    GeoPrim_Qrv3_Msh_Texture1AnimUV::Fill,
    &GeoPrim_Qrv3_Msh_Texture1AnimUV::gStaticData,
    {HookedBlock<kQrv3_Msh_Texture1AnimUV, kTexture1AnimUVBlocks>,
     HookedBlock<kQrv3_Msh_Texture1AnimUV, kTexture1AnimUVBlocks>},
    MemberSlotsOf(kQrv3_Msh_Texture1AnimUVNames),
    LoadedTexturesOf(kQrv3_Msh_Texture1AnimUVNames, Qrv3_Msh_Texture1AnimUV_FieldSizes),
    kQrv3_Msh_Texture1AnimUVLighting,
};

}  // namespace QelGLMaterials

// Defined after the row it depends on, so that within this source file the row is initialised
// first.
QelGL::RenderMethod rm_Qrv3_Msh_Texture1AnimUV(QelGLMaterials::Render<QelGLMaterials::kQrv3_Msh_Texture1AnimUV>,
                                               Qrv3_Msh_Texture1AnimUV_FieldNames, Qrv3_Msh_Texture1AnimUV_FieldSizes,
                                               "Qrv3_Msh_Texture1AnimUV");
