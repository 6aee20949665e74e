// The member Qrv3_Msh_Texture1Lightmap: a texture and a lightmap.
#include "gfxlib/materials/members_local.h"
#include "gfxlib/materials/memberunit_local.h"
#include "gfxlib/materials/meshblocks_local.h"

// Describes a mesh material with two textures, each with its own coordinate stream, lit through
// kHardwareLights. Unlike the irradiance members it has a LightSources field, sends its normals as
// a vertex attribute and has no second colour stream. The tables are checked at compile time,
// collected in the member row with the kTexture1LightmapBlocks functions, and reach the render
// method through Render.
constexpr const char* Qrv3_Msh_Texture1Lightmap_FieldNames[] = {
    "Parameters",        "MVMatrix",          "ViewMatrix", "LightSources", "Coordinates",
    "Colours",           "Normals",           "UV",         "UV1",          "State",
    "Texture",           "Texture1",          "Offset",     "RenderFlags",  "ComputationIndex",
    "GeomName_MatAnim0", "GeomName_MatAnim1", nullptr};
// UV and UV1 are the two 4s that end the first row, at indices 7 and 8; the 4 before the 3 is
// Colours. The second row then starts with State at index 9.
constexpr int32_t Qrv3_Msh_Texture1Lightmap_FieldSizes[] = {16, 64, 64, 112, 6,  4, 3,  4, 4,
                                                            60, 88, 88, 16,  16, 4, 64, 64};

// The last template number is 0, where the members with a LitColours attribute have 1.
struct GeoPrim_Qrv3_Msh_Texture1Lightmap : QelGLInternal::MaterialStatics<GeoPrim_Qrv3_Msh_Texture1Lightmap, 0, 0, 0> {
  static constexpr uint8_t gDefaultPCode[] = {0x04, 0x00, 0x04, 0x01, 0x00, 0x00};
};

namespace QelGLMaterials {
namespace {

constexpr auto& kQrv3_Msh_Texture1LightmapNames = Qrv3_Msh_Texture1Lightmap_FieldNames;
// The two coordinate streams share one format, in which a stored 512 means 0.5, but read separate
// fields. UV feeds GX_VA_TEX0 and UV1 feeds GX_VA_TEX1, so the second texture can be laid out
// independently of the first.
constexpr MemberAttribute kQrv3_Msh_Texture1LightmapAttributes[] = {
    FieldArray(GX_VA_POS, SlotOf(kQrv3_Msh_Texture1LightmapNames, "Coordinates"), 6, GX_POS_XYZ, GX_U16, 8),
    FieldArray(GX_VA_CLR0, SlotOf(kQrv3_Msh_Texture1LightmapNames, "Colours"), 4, GX_CLR_RGBA, GX_RGBA8, 0),
    FieldArray(GX_VA_NRM, SlotOf(kQrv3_Msh_Texture1LightmapNames, "Normals"), 3, GX_NRM_XYZ, GX_S8, 6),
    FieldArray(GX_VA_TEX0, SlotOf(kQrv3_Msh_Texture1LightmapNames, "UV"), 4, GX_TEX_ST, GX_S16, 10),
    FieldArray(GX_VA_TEX1, SlotOf(kQrv3_Msh_Texture1LightmapNames, "UV1"), 4, GX_TEX_ST, GX_S16, 10)};
static_assert(AttributesFitFields(kQrv3_Msh_Texture1LightmapNames, Qrv3_Msh_Texture1Lightmap_FieldSizes,
                                  kQrv3_Msh_Texture1LightmapAttributes));
// Both GeomName_MatAnim fields follow this slot, so having two of them does not shift it from 14.
static_assert(SlotOf(kQrv3_Msh_Texture1LightmapNames, "ComputationIndex") == 14);
// Uses kEveryDraw, so this lighting is not tied to a state reset as it is in the irradiance
// members.
constexpr MeshLightingRow kQrv3_Msh_Texture1LightmapLighting =
    MeshLightingOf(MeshLighting::kHardwareLights, LightingTime::kEveryDraw, 0, kQrv3_Msh_Texture1LightmapNames);
static_assert(HasLightingFields(kQrv3_Msh_Texture1LightmapLighting));

}  // namespace

// TexCoordsOf works from the attribute list, so dropping the UV1 stream there would also change
// what this row states.
const MemberRow kQrv3_Msh_Texture1Lightmap = {
    "Qrv3_Msh_Texture1Lightmap",
    Qrv3_Msh_Texture1Lightmap_FieldNames,
    Qrv3_Msh_Texture1Lightmap_FieldSizes,
    NumFields(kQrv3_Msh_Texture1LightmapNames),
    kQrv3_Msh_Texture1LightmapAttributes,
    int(sizeof kQrv3_Msh_Texture1LightmapAttributes / sizeof kQrv3_Msh_Texture1LightmapAttributes[0]),
    false,
    1,
    TexCoordsOf(kQrv3_Msh_Texture1LightmapAttributes),
    VertexMaskOf(kQrv3_Msh_Texture1LightmapAttributes, false),
    SlotOf(kQrv3_Msh_Texture1LightmapNames, "ComputationIndex"),
    BlockChoice::kMesh,
    GeoPrim_Qrv3_Msh_Texture1Lightmap::Fill,
    &GeoPrim_Qrv3_Msh_Texture1Lightmap::gStaticData,
    {HookedBlock<kQrv3_Msh_Texture1Lightmap, kTexture1LightmapBlocks>,
     HookedBlock<kQrv3_Msh_Texture1Lightmap, kTexture1LightmapBlocks>},
    MemberSlotsOf(kQrv3_Msh_Texture1LightmapNames),
    LoadedTexturesOf(kQrv3_Msh_Texture1LightmapNames, Qrv3_Msh_Texture1Lightmap_FieldSizes),
    kQrv3_Msh_Texture1LightmapLighting,
};

}  // namespace QelGLMaterials

QelGL::RenderMethod rm_Qrv3_Msh_Texture1Lightmap(QelGLMaterials::Render<QelGLMaterials::kQrv3_Msh_Texture1Lightmap>,
                                                 Qrv3_Msh_Texture1Lightmap_FieldNames,
                                                 Qrv3_Msh_Texture1Lightmap_FieldSizes, "Qrv3_Msh_Texture1Lightmap");
