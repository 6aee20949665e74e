// The member Qrv3_Msh_Texture2Envmap: two textures and an environment map over the lit vertex colours.
#include "gfxlib/materials/members_local.h"
#include "gfxlib/materials/memberunit_local.h"
#include "gfxlib/materials/meshblocks_local.h"

// A name's position is its slot number, counted from 0: Coordinates is 6 and ComputationIndex is
// 22. SlotOf looks a slot up by its string, so a renamed field must also be renamed in the lookups
// below. The nullptr closes the list.
constexpr const char* Qrv3_Msh_Texture2Envmap_FieldNames[] = {"Parameters",
                                                              "MVMatrix",
                                                              "ViewMatrix",
                                                              "ModelMatrix",
                                                              "IrradBlock",
                                                              "GlobalColorScale",
                                                              "Coordinates",
                                                              "VtxColours",
                                                              "Normals",
                                                              "UV",
                                                              "UV1",
                                                              "DirectNormals",
                                                              "State",
                                                              "Texture",
                                                              "Texture1",
                                                              "Texture2",
                                                              "SplayTexture",
                                                              "Offset",
                                                              "RenderFlags",
                                                              "FixedAlphaBlend",
                                                              "FogTexture",
                                                              "FogParams",
                                                              "ComputationIndex",
                                                              "GeomName_MatAnim0",
                                                              "GeomName_MatAnim1",
                                                              "EnvMapType",
                                                              nullptr};
// Runs parallel to the names: 26 sizes for 26 fields, with none for the closing nullptr. Slot 6
// gives Coordinates 6 bytes, three 16-bit values. A field added to one table needs its entry at
// the same place in the other.
constexpr int32_t Qrv3_Msh_Texture2Envmap_FieldSizes[] = {16, 64, 64, 64, 16, 16, 6,  4,  3,  4, 4,  3,  60,
                                                          88, 88, 88, 88, 16, 16, 16, 88, 16, 4, 64, 64, 16};

// Only the pcode is declared here; Fill and gStaticData, which the row below takes from this
// struct, are inherited. Passing the struct as its own base's argument gives this member a
// separate instantiation.
struct GeoPrim_Qrv3_Msh_Texture2Envmap : QelGLInternal::MaterialStatics<GeoPrim_Qrv3_Msh_Texture2Envmap, 0, 0, 1> {
  static constexpr uint8_t gDefaultPCode[] = {0x04, 0x00, 0x04, 0x01, 0x04, 0x02, 0x06,
                                              0x00, 0x04, 0xFF, 0x00, 0x00, 0x00};
};

namespace QelGLMaterials {
namespace {

// A reference keeps the array type with its length of 27, the nullptr included; a pointer would
// lose it.
constexpr auto& kQrv3_Msh_Texture2EnvmapNames = Qrv3_Msh_Texture2Envmap_FieldNames;
// The last number is the count of fraction bits. With 8, an unsigned position of 384 means 1.5 and
// cannot go below zero; with 10, a UV of 1024 means 1.0. The lit colours have no slot because they
// do not come from a field, and they take the second colour since VtxColours holds the first.
constexpr MemberAttribute kQrv3_Msh_Texture2EnvmapAttributes[] = {
    FieldArray(GX_VA_POS, SlotOf(kQrv3_Msh_Texture2EnvmapNames, "Coordinates"), 6, GX_POS_XYZ, GX_U16, 8),
    FieldArray(GX_VA_CLR0, SlotOf(kQrv3_Msh_Texture2EnvmapNames, "VtxColours"), 4, GX_CLR_RGBA, GX_RGBA8, 0),
    FieldArray(GX_VA_NRM, SlotOf(kQrv3_Msh_Texture2EnvmapNames, "Normals"), 3, GX_NRM_XYZ, GX_S8, 6),
    FieldArray(GX_VA_TEX0, SlotOf(kQrv3_Msh_Texture2EnvmapNames, "UV"), 4, GX_TEX_ST, GX_S16, 10),
    FieldArray(GX_VA_TEX1, SlotOf(kQrv3_Msh_Texture2EnvmapNames, "UV1"), 4, GX_TEX_ST, GX_S16, 10),
    LitColours(GX_VA_CLR1)};
// Checks the three tables against each other while compiling, so a mismatch stops the build
// instead of misreading vertex data.
static_assert(AttributesFitFields(kQrv3_Msh_Texture2EnvmapNames, Qrv3_Msh_Texture2Envmap_FieldSizes,
                                  kQrv3_Msh_Texture2EnvmapAttributes));
// Adding or removing a name ahead of ComputationIndex breaks this check, a reminder that the slots
// after it have moved too.
static_assert(SlotOf(kQrv3_Msh_Texture2EnvmapNames, "ComputationIndex") == 22);
// Irradiance lighting is tied to the state reset here, whereas Qrv3_Msh_Texture2Lightmap asks for
// hardware lights on every draw.
constexpr MeshLightingRow kQrv3_Msh_Texture2EnvmapLighting =
    MeshLightingOf(MeshLighting::kIrradiance, LightingTime::kStateReset, 0, kQrv3_Msh_Texture2EnvmapNames);
static_assert(HasLightingFields(kQrv3_Msh_Texture2EnvmapLighting));

}  // namespace

// The initialisers go by position, so their order must follow MemberRow. The 2 is the channel
// count, one for each colour attribute, and the false given to VertexMaskOf must match the one
// before it: both say that no matrix index is sent. The row may name itself in HookedBlock because
// only its identity is needed there, not its finished value. Both block entries are the same
// function.
const MemberRow kQrv3_Msh_Texture2Envmap = {
    "Qrv3_Msh_Texture2Envmap",
    Qrv3_Msh_Texture2Envmap_FieldNames,
    Qrv3_Msh_Texture2Envmap_FieldSizes,
    NumFields(kQrv3_Msh_Texture2EnvmapNames),
    kQrv3_Msh_Texture2EnvmapAttributes,
    int(sizeof kQrv3_Msh_Texture2EnvmapAttributes / sizeof kQrv3_Msh_Texture2EnvmapAttributes[0]),
    false,
    2,
    TexCoordsOf(kQrv3_Msh_Texture2EnvmapAttributes),
    VertexMaskOf(kQrv3_Msh_Texture2EnvmapAttributes, false),
    SlotOf(kQrv3_Msh_Texture2EnvmapNames, "ComputationIndex"),
    BlockChoice::kMesh,
    GeoPrim_Qrv3_Msh_Texture2Envmap::Fill,
    &GeoPrim_Qrv3_Msh_Texture2Envmap::gStaticData,
    {HookedBlock<kQrv3_Msh_Texture2Envmap, kTexture2EnvmapBlocks>,
     HookedBlock<kQrv3_Msh_Texture2Envmap, kTexture2EnvmapBlocks>},
    MemberSlotsOf(kQrv3_Msh_Texture2EnvmapNames),
    LoadedTexturesOf(kQrv3_Msh_Texture2EnvmapNames, Qrv3_Msh_Texture2Envmap_FieldSizes),
    kQrv3_Msh_Texture2EnvmapLighting,
};

}  // namespace QelGLMaterials

// Takes the same name and size arrays as the row, so both sides agree on slot numbers.
QelGL::RenderMethod rm_Qrv3_Msh_Texture2Envmap(QelGLMaterials::Render<QelGLMaterials::kQrv3_Msh_Texture2Envmap>,
                                               Qrv3_Msh_Texture2Envmap_FieldNames, Qrv3_Msh_Texture2Envmap_FieldSizes,
                                               "Qrv3_Msh_Texture2Envmap");
