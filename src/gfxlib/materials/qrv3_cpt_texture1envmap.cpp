// The world member Qrv3_Cpt_Texture1Envmap: a texture and an environment-map layer.
#include "gfxlib/materials/worldmember_local.h"
#include "gfxlib/materials/worldmembers_local.h"

// Sets up a world draw method with two texture layers, of which only the first has vertex
// coordinates and a matrix field. The second takes its texture from a field but has no coordinate
// or matrix slot. Both are described in the layer table, which the WorldMember row joins to the
// attributes, statics and block functions. Render and the CompBlock functions are instantiated on
// that row, and the RenderMethod object pairs Render with the field lists.
constexpr const char* Qrv3_Cpt_Texture1Envmap_FieldNames[] = {"Parameters",
                                                              "MVMatrix",
                                                              "ViewMatrix",
                                                              "Lights",
                                                              "Coordinates",
                                                              "Colours",
                                                              "Normals",
                                                              "UV",
                                                              "State",
                                                              "GeomName_Texture",
                                                              "GeomName_Texture1",
                                                              "SplayTexture",
                                                              "Offset",
                                                              "RenderFlags",
                                                              "FixedAlphaBlend",
                                                              "EnvMapType",
                                                              "ProjInfo",
                                                              "GeomName_ProjectiveTexture",
                                                              "GeomName_TextureProjectionMatrix",
                                                              "FogTexture",
                                                              "FogParams",
                                                              "FadeTexture",
                                                              "FadeParams",
                                                              "GeomName_ActiveLights",
                                                              "GeomName_MatAnim0",
                                                              "GeomName_MatAnim1",
                                                              "GeomName_ComputationIndex",
                                                              nullptr};
// There are 27 sizes for 27 names. Three 88-byte textures stand together in slots 9 to 11, and the
// 16-byte EnvMapType is in slot 15. There is one coordinate field, the 4-byte UV in slot 7, so
// State stays in slot 8, as in the one-layer falloff member.
constexpr int32_t Qrv3_Cpt_Texture1Envmap_FieldSizes[] = {16, 64, 64, 16, 6,  4,  3,  4,  60, 88, 88, 88, 16, 16,
                                                          16, 16, 16, 88, 64, 88, 16, 88, 16, 16, 64, 64, 4};
static_assert(QelGLMaterials::AreWorldFields(Qrv3_Cpt_Texture1Envmap_FieldNames, Qrv3_Cpt_Texture1Envmap_FieldSizes));

struct GeoPrim_Qrv3_Cpt_Texture1Envmap : QelGLMaterials::WorldStatics<GeoPrim_Qrv3_Cpt_Texture1Envmap> {};

namespace QelGLMaterials {
namespace {

constexpr auto& kQrv3_Cpt_Texture1EnvmapNames = Qrv3_Cpt_Texture1Envmap_FieldNames;
// The first row resolves to texture slot 9, coordinate slot 7 and matrix slot 24; the second to
// texture slot 10 and -1 twice. Here -1 is written on purpose, the same value SlotOf gives for an
// absent name, and it goes with MatrixLoad::kNone because there is no field to load from. The
// first layer uses GX_TEXMTX2, leaving GX_TEXMTX0 to the second, so the usual pairing of layer 0
// with matrix 0 does not hold here.
constexpr WorldLayer kQrv3_Cpt_Texture1EnvmapLayers[] = {
    {SlotOf(kQrv3_Cpt_Texture1EnvmapNames, "GeomName_Texture"), SlotOf(kQrv3_Cpt_Texture1EnvmapNames, "UV"),
     SlotOf(kQrv3_Cpt_Texture1EnvmapNames, "GeomName_MatAnim0"), GX_TEXMTX2, MatrixLoad::kEveryDraw, GX_TEXMAP0},
    {SlotOf(kQrv3_Cpt_Texture1EnvmapNames, "GeomName_Texture1"), -1, -1, GX_TEXMTX0, MatrixLoad::kNone, GX_TEXMAP1},
};

}  // namespace

// The layer count is 2 although one layer has no coordinates, since sizeof counts rows and not
// coordinate sets. The attributes are worked out separately, from the names alone, so the -1
// entries in the table do not affect them.
const WorldMember kQrv3_Cpt_Texture1Envmap = {
    "Qrv3_Cpt_Texture1Envmap",
    Qrv3_Cpt_Texture1Envmap_FieldNames,
    Qrv3_Cpt_Texture1Envmap_FieldSizes,
    NumFields(kQrv3_Cpt_Texture1EnvmapNames),
    SlotOf(kQrv3_Cpt_Texture1EnvmapNames, "GeomName_ComputationIndex"),
    AttributesOf(kQrv3_Cpt_Texture1EnvmapNames),
    kQrv3_Cpt_Texture1EnvmapLayers,
    int(sizeof kQrv3_Cpt_Texture1EnvmapLayers / sizeof kQrv3_Cpt_Texture1EnvmapLayers[0]),
    GeoPrim_Qrv3_Cpt_Texture1Envmap::Fill,
    &GeoPrim_Qrv3_Cpt_Texture1Envmap::gStaticData,
    CompBlock003<kQrv3_Cpt_Texture1Envmap>,
    CompBlock004<kQrv3_Cpt_Texture1Envmap>,
    CompBlock005<kQrv3_Cpt_Texture1Envmap>,
    SlotsOf(kQrv3_Cpt_Texture1EnvmapNames),
    WorldProgramme::kMultiLayer,
    true,
};

}  // namespace QelGLMaterials

QelGL::RenderMethod rm_Qrv3_Cpt_Texture1Envmap(QelGLMaterials::Render<QelGLMaterials::kQrv3_Cpt_Texture1Envmap>,
                                               Qrv3_Cpt_Texture1Envmap_FieldNames, Qrv3_Cpt_Texture1Envmap_FieldSizes,
                                               "Qrv3_Cpt_Texture1Envmap");
