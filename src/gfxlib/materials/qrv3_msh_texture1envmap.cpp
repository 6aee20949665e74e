// The member Qrv3_Msh_Texture1Envmap: one texture and an environment map over the lit vertex colours.
#include "gfxlib/materials/members_local.h"
#include "gfxlib/materials/memberunit_local.h"
#include "gfxlib/materials/meshblocks_local.h"

// Describes a mesh material with three texture fields besides fog, and with both a view and a
// model matrix. Two kinds of normal are present: Normals is sent as a vertex attribute, while
// DirectNormals stays a plain field next to the irradiance data. Names give the slots, the slots
// give the attribute and lighting tables, and the row passes everything to Render along with the
// kTexture1EnvmapBlocks functions. The name table is set in two columns and is read across, not
// down, when counting indices.
constexpr const char* Qrv3_Msh_Texture1Envmap_FieldNames[] = {"Parameters",       "MVMatrix",
                                                              "ViewMatrix",       "ModelMatrix",
                                                              "IrradBlock",       "GlobalColorScale",
                                                              "Coordinates",      "VtxColours",
                                                              "Normals",          "UV",
                                                              "DirectNormals",    "State",
                                                              "Texture",          "Texture1",
                                                              "SplayTexture",     "Offset",
                                                              "RenderFlags",      "FixedAlphaBlend",
                                                              "FogTexture",       "FogParams",
                                                              "ComputationIndex", "GeomName_MatAnim0",
                                                              "EnvMapType",       nullptr};
// There are 23 sizes. The first row ends with State at index 11, so the three 88s that open the
// second are Texture, Texture1 and SplayTexture; the later 88 is FogTexture at index 18.
constexpr int32_t Qrv3_Msh_Texture1Envmap_FieldSizes[] = {16, 64, 64, 64, 16, 16, 6,  4,  3, 4,  3, 60,
                                                          88, 88, 88, 16, 16, 16, 88, 16, 4, 64, 16};

struct GeoPrim_Qrv3_Msh_Texture1Envmap : QelGLInternal::MaterialStatics<GeoPrim_Qrv3_Msh_Texture1Envmap, 0, 0, 1> {
  static constexpr uint8_t gDefaultPCode[] = {0x04, 0x00, 0x04, 0x01, 0x06, 0x00, 0x04, 0xFF, 0x00, 0x00, 0x00};
};

namespace QelGLMaterials {
namespace {

constexpr auto& kQrv3_Msh_Texture1EnvmapNames = Qrv3_Msh_Texture1Envmap_FieldNames;
// The normal stream is bound to Normals, index 8, and not to DirectNormals, index 10. Both are 3
// bytes, so a size check alone would not tell them apart if the names were exchanged.
constexpr MemberAttribute kQrv3_Msh_Texture1EnvmapAttributes[] = {
    FieldArray(GX_VA_POS, SlotOf(kQrv3_Msh_Texture1EnvmapNames, "Coordinates"), 6, GX_POS_XYZ, GX_U16, 8),
    FieldArray(GX_VA_CLR0, SlotOf(kQrv3_Msh_Texture1EnvmapNames, "VtxColours"), 4, GX_CLR_RGBA, GX_RGBA8, 0),
    FieldArray(GX_VA_NRM, SlotOf(kQrv3_Msh_Texture1EnvmapNames, "Normals"), 3, GX_NRM_XYZ, GX_S8, 6),
    FieldArray(GX_VA_TEX0, SlotOf(kQrv3_Msh_Texture1EnvmapNames, "UV"), 4, GX_TEX_ST, GX_S16, 10),
    LitColours(GX_VA_CLR1)};
static_assert(AttributesFitFields(kQrv3_Msh_Texture1EnvmapNames, Qrv3_Msh_Texture1Envmap_FieldSizes,
                                  kQrv3_Msh_Texture1EnvmapAttributes));
// EnvMapType stands after ComputationIndex, at index 22, so its presence does not move this slot.
static_assert(SlotOf(kQrv3_Msh_Texture1EnvmapNames, "ComputationIndex") == 20);
// Shares kIrradiance and kStateReset with the AnimUV members and Qrv3_Msh_Texture2, but passes 0
// where they pass 1. Take care not to level this out when copying a row between them.
constexpr MeshLightingRow kQrv3_Msh_Texture1EnvmapLighting =
    MeshLightingOf(MeshLighting::kIrradiance, LightingTime::kStateReset, 0, kQrv3_Msh_Texture1EnvmapNames);
static_assert(HasLightingFields(kQrv3_Msh_Texture1EnvmapLighting));

}  // namespace

// Five attributes are counted here, the lit colour included, since LitColours is an element of the
// array like the others.
const MemberRow kQrv3_Msh_Texture1Envmap = {
    "Qrv3_Msh_Texture1Envmap",
    Qrv3_Msh_Texture1Envmap_FieldNames,
    Qrv3_Msh_Texture1Envmap_FieldSizes,
    NumFields(kQrv3_Msh_Texture1EnvmapNames),
    kQrv3_Msh_Texture1EnvmapAttributes,
    int(sizeof kQrv3_Msh_Texture1EnvmapAttributes / sizeof kQrv3_Msh_Texture1EnvmapAttributes[0]),
    false,
    2,
    TexCoordsOf(kQrv3_Msh_Texture1EnvmapAttributes),
    VertexMaskOf(kQrv3_Msh_Texture1EnvmapAttributes, false),
    SlotOf(kQrv3_Msh_Texture1EnvmapNames, "ComputationIndex"),
    BlockChoice::kMesh,
    GeoPrim_Qrv3_Msh_Texture1Envmap::Fill,
    &GeoPrim_Qrv3_Msh_Texture1Envmap::gStaticData,
    {HookedBlock<kQrv3_Msh_Texture1Envmap, kTexture1EnvmapBlocks>,
     HookedBlock<kQrv3_Msh_Texture1Envmap, kTexture1EnvmapBlocks>},
    MemberSlotsOf(kQrv3_Msh_Texture1EnvmapNames),
    LoadedTexturesOf(kQrv3_Msh_Texture1EnvmapNames, Qrv3_Msh_Texture1Envmap_FieldSizes),
    kQrv3_Msh_Texture1EnvmapLighting,
};

}  // namespace QelGLMaterials

// The name string is written out again here and in the row; a rename has to change both.
QelGL::RenderMethod rm_Qrv3_Msh_Texture1Envmap(QelGLMaterials::Render<QelGLMaterials::kQrv3_Msh_Texture1Envmap>,
                                               Qrv3_Msh_Texture1Envmap_FieldNames, Qrv3_Msh_Texture1Envmap_FieldSizes,
                                               "Qrv3_Msh_Texture1Envmap");
