// The world member Qrv3_Cpt_Texture2Envmap: two texture layers and an environment-map layer.
#include "gfxlib/materials/worldmember_local.h"
#include "gfxlib/materials/worldmembers_local.h"

// Describes a world material with two UV-mapped textures and a third layer that has neither a UV
// field nor a matrix field. The name and size tables here are parallel, and a compile-time check
// guards them before SlotOf derives the layer slots. The WorldMember record then collects the
// tables, the static data and the block functions, and the RenderMethod publishes Render for that
// record together with the same two tables.
constexpr const char* Qrv3_Cpt_Texture2Envmap_FieldNames[] = {"Parameters",
                                                              "MVMatrix",
                                                              "ViewMatrix",
                                                              "Lights",
                                                              "Coordinates",
                                                              "Colours",
                                                              "Normals",
                                                              "UV",
                                                              "UV1",
                                                              "State",
                                                              "GeomName_Texture",
                                                              "GeomName_Texture1",
                                                              "GeomName_Texture2",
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
// Sizes are matched to names by position. There are 29 of them, one per name before the closing
// nullptr: slot 4, Coordinates, is 6 bytes, slot 10, GeomName_Texture, is 88, and slot 28,
// GeomName_ComputationIndex, is 4. A field inserted in one table must go into the other at the
// same position.
constexpr int32_t Qrv3_Cpt_Texture2Envmap_FieldSizes[] = {16, 64, 64, 16, 6,  4,  3,  4,  4,  60, 88, 88, 88, 88, 16,
                                                          16, 16, 16, 16, 88, 64, 88, 16, 88, 16, 16, 64, 64, 4};
// Stops the build when the two tables fail the world-field check, rather than letting a mismatch
// surface while drawing.
static_assert(QelGLMaterials::AreWorldFields(Qrv3_Cpt_Texture2Envmap_FieldNames, Qrv3_Cpt_Texture2Envmap_FieldSizes));

// The struct passes itself to its base, so this member gets its own Fill and gStaticData, separate
// from those of other world members.
struct GeoPrim_Qrv3_Cpt_Texture2Envmap : QelGLMaterials::WorldStatics<GeoPrim_Qrv3_Cpt_Texture2Envmap> {};

namespace QelGLMaterials {
namespace {

constexpr auto& kQrv3_Cpt_Texture2EnvmapNames = Qrv3_Cpt_Texture2Envmap_FieldNames;
// SlotOf yields {10, 7, 26} for the first row and {11, 8, 27} for the second. The third takes slot
// 12 for its texture and -1 for UV and matrix, since no field supplies them; kNone goes with that,
// as there is no matrix slot to load from. GX_TEXMTX0 is named by the third row, so the first two
// use GX_TEXMTX2 and GX_TEXMTX3 and their loads on every draw leave it alone.
constexpr WorldLayer kQrv3_Cpt_Texture2EnvmapLayers[] = {
    {SlotOf(kQrv3_Cpt_Texture2EnvmapNames, "GeomName_Texture"), SlotOf(kQrv3_Cpt_Texture2EnvmapNames, "UV"),
     SlotOf(kQrv3_Cpt_Texture2EnvmapNames, "GeomName_MatAnim0"), GX_TEXMTX2, MatrixLoad::kEveryDraw, GX_TEXMAP0},
    {SlotOf(kQrv3_Cpt_Texture2EnvmapNames, "GeomName_Texture1"), SlotOf(kQrv3_Cpt_Texture2EnvmapNames, "UV1"),
     SlotOf(kQrv3_Cpt_Texture2EnvmapNames, "GeomName_MatAnim1"), GX_TEXMTX3, MatrixLoad::kEveryDraw, GX_TEXMAP1},
    {SlotOf(kQrv3_Cpt_Texture2EnvmapNames, "GeomName_Texture2"), -1, -1, GX_TEXMTX0, MatrixLoad::kNone, GX_TEXMAP2},
};

}  // namespace

// Entries are matched by position, so their order must follow WorldMember's members.
const WorldMember kQrv3_Cpt_Texture2Envmap = {
    "Qrv3_Cpt_Texture2Envmap",
    Qrv3_Cpt_Texture2Envmap_FieldNames,
    Qrv3_Cpt_Texture2Envmap_FieldSizes,
    NumFields(kQrv3_Cpt_Texture2EnvmapNames),
    SlotOf(kQrv3_Cpt_Texture2EnvmapNames, "GeomName_ComputationIndex"),
    AttributesOf(kQrv3_Cpt_Texture2EnvmapNames),
    kQrv3_Cpt_Texture2EnvmapLayers,
    int(sizeof kQrv3_Cpt_Texture2EnvmapLayers / sizeof kQrv3_Cpt_Texture2EnvmapLayers[0]),
    GeoPrim_Qrv3_Cpt_Texture2Envmap::Fill,
    &GeoPrim_Qrv3_Cpt_Texture2Envmap::gStaticData,
    CompBlock003<kQrv3_Cpt_Texture2Envmap>,
    CompBlock004<kQrv3_Cpt_Texture2Envmap>,
    CompBlock005<kQrv3_Cpt_Texture2Envmap>,
    SlotsOf(kQrv3_Cpt_Texture2EnvmapNames),
    WorldProgramme::kMultiLayer,
    true,
};

}  // namespace QelGLMaterials

QelGL::RenderMethod rm_Qrv3_Cpt_Texture2Envmap(QelGLMaterials::Render<QelGLMaterials::kQrv3_Cpt_Texture2Envmap>,
                                               Qrv3_Cpt_Texture2Envmap_FieldNames, Qrv3_Cpt_Texture2Envmap_FieldSizes,
                                               "Qrv3_Cpt_Texture2Envmap");
