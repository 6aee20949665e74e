// The world member Qrv3_Cpt_Texture2Lightmap: three texture layers.
#include "gfxlib/materials/worldmember_local.h"
#include "gfxlib/materials/worldmembers_local.h"

// Describes a world material with three texture layers, each having its own UV set and animation
// matrix. The parallel name and size tables define the field slots, and the layer table picks out
// those needed for texturing. The WorldMember record joins both with the block functions, and
// Render is instantiated on that record, so a change to the field order reaches the layers through
// the name lookups.
constexpr const char* Qrv3_Cpt_Texture2Lightmap_FieldNames[] = {"Parameters",
                                                                "MVMatrix",
                                                                "ViewMatrix",
                                                                "Lights",
                                                                "Coordinates",
                                                                "Colours",
                                                                "Normals",
                                                                "UV",
                                                                "UV1",
                                                                "UV2",
                                                                "State",
                                                                "GeomName_Texture",
                                                                "GeomName_Texture1",
                                                                "GeomName_Texture2",
                                                                "Offset",
                                                                "RenderFlags",
                                                                "FixedAlphaBlend",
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
                                                                "GeomName_MatAnim2",
                                                                "GeomName_ComputationIndex",
                                                                nullptr};
// The 29 sizes run parallel to the names, without an entry for the closing nullptr. UV, UV1 and
// UV2 at slots 7 to 9 take 4 bytes apiece, the three layer textures at slots 11 to 13 take 88, and
// their matrices at slots 25 to 27 take 64. Because UV2 comes before State, State sits at slot 10
// here.
constexpr int32_t Qrv3_Cpt_Texture2Lightmap_FieldSizes[] = {16, 64, 64, 16, 6,  4,  3,  4,  4,  4,  60, 88, 88, 88, 16,
                                                            16, 16, 16, 88, 64, 88, 16, 88, 16, 16, 64, 64, 64, 4};
// Both tables are passed together because the check concerns their pairing; editing one alone can
// therefore break the build here.
static_assert(QelGLMaterials::AreWorldFields(Qrv3_Cpt_Texture2Lightmap_FieldNames,
                                             Qrv3_Cpt_Texture2Lightmap_FieldSizes));

// Giving the base this struct as its argument creates a distinct set of statics for this member.
struct GeoPrim_Qrv3_Cpt_Texture2Lightmap : QelGLMaterials::WorldStatics<GeoPrim_Qrv3_Cpt_Texture2Lightmap> {};

namespace QelGLMaterials {
namespace {

constexpr auto& kQrv3_Cpt_Texture2LightmapNames = Qrv3_Cpt_Texture2Lightmap_FieldNames;
// The rows resolve to texture, UV and matrix slots {11, 7, 25}, {12, 8, 26} and {13, 9, 27}.
// Matrix and map numbers rise together from 0 to 2, so no layer overwrites another's matrix or
// texture. All three matrices load on a block change, which suits matrices that stay put within a
// block; ones that vary per draw would need kEveryDraw.
constexpr WorldLayer kQrv3_Cpt_Texture2LightmapLayers[] = {
    {SlotOf(kQrv3_Cpt_Texture2LightmapNames, "GeomName_Texture"), SlotOf(kQrv3_Cpt_Texture2LightmapNames, "UV"),
     SlotOf(kQrv3_Cpt_Texture2LightmapNames, "GeomName_MatAnim0"), GX_TEXMTX0, MatrixLoad::kOnBlockChange, GX_TEXMAP0},
    {SlotOf(kQrv3_Cpt_Texture2LightmapNames, "GeomName_Texture1"), SlotOf(kQrv3_Cpt_Texture2LightmapNames, "UV1"),
     SlotOf(kQrv3_Cpt_Texture2LightmapNames, "GeomName_MatAnim1"), GX_TEXMTX1, MatrixLoad::kOnBlockChange, GX_TEXMAP1},
    {SlotOf(kQrv3_Cpt_Texture2LightmapNames, "GeomName_Texture2"), SlotOf(kQrv3_Cpt_Texture2LightmapNames, "UV2"),
     SlotOf(kQrv3_Cpt_Texture2LightmapNames, "GeomName_MatAnim2"), GX_TEXMTX2, MatrixLoad::kOnBlockChange, GX_TEXMAP2},
};

}  // namespace

// The attributes, slots and computation index are derived from the same name table as the layers,
// which keeps them in step when fields move. The sizeof division gives a layer count of 3.
const WorldMember kQrv3_Cpt_Texture2Lightmap = {
    "Qrv3_Cpt_Texture2Lightmap",
    Qrv3_Cpt_Texture2Lightmap_FieldNames,
    Qrv3_Cpt_Texture2Lightmap_FieldSizes,
    NumFields(kQrv3_Cpt_Texture2LightmapNames),
    SlotOf(kQrv3_Cpt_Texture2LightmapNames, "GeomName_ComputationIndex"),
    AttributesOf(kQrv3_Cpt_Texture2LightmapNames),
    kQrv3_Cpt_Texture2LightmapLayers,
    int(sizeof kQrv3_Cpt_Texture2LightmapLayers / sizeof kQrv3_Cpt_Texture2LightmapLayers[0]),
    GeoPrim_Qrv3_Cpt_Texture2Lightmap::Fill,
    &GeoPrim_Qrv3_Cpt_Texture2Lightmap::gStaticData,
    CompBlock003<kQrv3_Cpt_Texture2Lightmap>,
    CompBlock004<kQrv3_Cpt_Texture2Lightmap>,
    CompBlock005<kQrv3_Cpt_Texture2Lightmap>,
    SlotsOf(kQrv3_Cpt_Texture2LightmapNames),
    WorldProgramme::kMultiLayer,
    true,
};

}  // namespace QelGLMaterials

// The RenderMethod receives the very tables stored in the record, so both sides agree on field
// order and size.
QelGL::RenderMethod rm_Qrv3_Cpt_Texture2Lightmap(QelGLMaterials::Render<QelGLMaterials::kQrv3_Cpt_Texture2Lightmap>,
                                                 Qrv3_Cpt_Texture2Lightmap_FieldNames,
                                                 Qrv3_Cpt_Texture2Lightmap_FieldSizes, "Qrv3_Cpt_Texture2Lightmap");
