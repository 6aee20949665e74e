// The world member Qrv3_Cpt_Falloff_Texture2: two texture layers with a view-angle falloff.
#include "gfxlib/materials/worldmember_local.h"
#include "gfxlib/materials/worldmembers_local.h"

// Sets up a world draw method with two texture layers, each with its own coordinates, texture and
// matrix field, plus the three falloff fields. The names are resolved to slots at compile time;
// the layer table holds those of each layer, and the WorldMember row joins the table to the
// attributes, statics and block functions. Render and the CompBlock functions are instantiated on
// that one row. The RenderMethod object then pairs Render with the field lists from which the
// slots were taken.
constexpr const char* Qrv3_Cpt_Falloff_Texture2_FieldNames[] = {"Parameters",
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
                                                                "Offset",
                                                                "RenderFlags",
                                                                "FixedAlphaBlend",
                                                                "FalloffCoefficient",
                                                                "StartFalloffColor",
                                                                "EndFalloffColor",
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
// There are 29 sizes for 29 names. Compared with the one-layer falloff member, UV1 in slot 8,
// GeomName_Texture1 in slot 11 and GeomName_MatAnim1 in slot 27 are added. Each insertion moves
// what follows: State goes from slot 8 to 9, and the falloff fields from 13 to 15 up to 15 to 17.
// Slot numbers therefore cannot be carried over from one member to the other.
constexpr int32_t Qrv3_Cpt_Falloff_Texture2_FieldSizes[] = {16, 64, 64, 16, 6,  4,  3,  4,  4,  60, 88, 88, 16, 16, 16,
                                                            16, 16, 16, 16, 88, 64, 88, 16, 88, 16, 16, 64, 64, 4};
// Checks both lists together while compiling, so an edit to the fields is tested before anything
// is drawn.
static_assert(QelGLMaterials::AreWorldFields(Qrv3_Cpt_Falloff_Texture2_FieldNames,
                                             Qrv3_Cpt_Falloff_Texture2_FieldSizes));

struct GeoPrim_Qrv3_Cpt_Falloff_Texture2 : QelGLMaterials::WorldStatics<GeoPrim_Qrv3_Cpt_Falloff_Texture2> {};

namespace QelGLMaterials {
namespace {

constexpr auto& kQrv3_Cpt_Falloff_Texture2Names = Qrv3_Cpt_Falloff_Texture2_FieldNames;
// The rows resolve to texture, coordinate and matrix slots 10, 7, 26 and 11, 8, 27. Each layer has
// its own GX matrix and texture map; if both rows named GX_TEXMTX0, the second matrix load would
// replace the first. When copying a row, change all five: the three field names, the matrix and
// the map.
constexpr WorldLayer kQrv3_Cpt_Falloff_Texture2Layers[] = {
    {SlotOf(kQrv3_Cpt_Falloff_Texture2Names, "GeomName_Texture"), SlotOf(kQrv3_Cpt_Falloff_Texture2Names, "UV"),
     SlotOf(kQrv3_Cpt_Falloff_Texture2Names, "GeomName_MatAnim0"), GX_TEXMTX0, MatrixLoad::kEveryDrawAtBinding,
     GX_TEXMAP0},
    {SlotOf(kQrv3_Cpt_Falloff_Texture2Names, "GeomName_Texture1"), SlotOf(kQrv3_Cpt_Falloff_Texture2Names, "UV1"),
     SlotOf(kQrv3_Cpt_Falloff_Texture2Names, "GeomName_MatAnim1"), GX_TEXMTX1, MatrixLoad::kEveryDrawAtBinding,
     GX_TEXMAP1},
};

}  // namespace

// With two layers the programme is kMultiLayer, where the one-layer falloff member has kTexture.
// The count from sizeof follows the table, but the programme is written by hand, so adding or
// removing a layer means looking at it again.
const WorldMember kQrv3_Cpt_Falloff_Texture2 = {
    "Qrv3_Cpt_Falloff_Texture2",
    Qrv3_Cpt_Falloff_Texture2_FieldNames,
    Qrv3_Cpt_Falloff_Texture2_FieldSizes,
    NumFields(kQrv3_Cpt_Falloff_Texture2Names),
    SlotOf(kQrv3_Cpt_Falloff_Texture2Names, "GeomName_ComputationIndex"),
    AttributesOf(kQrv3_Cpt_Falloff_Texture2Names),
    kQrv3_Cpt_Falloff_Texture2Layers,
    int(sizeof kQrv3_Cpt_Falloff_Texture2Layers / sizeof kQrv3_Cpt_Falloff_Texture2Layers[0]),
    GeoPrim_Qrv3_Cpt_Falloff_Texture2::Fill,
    &GeoPrim_Qrv3_Cpt_Falloff_Texture2::gStaticData,
    CompBlock003<kQrv3_Cpt_Falloff_Texture2>,
    CompBlock004<kQrv3_Cpt_Falloff_Texture2>,
    CompBlock005<kQrv3_Cpt_Falloff_Texture2>,
    SlotsOf(kQrv3_Cpt_Falloff_Texture2Names),
    WorldProgramme::kMultiLayer,
    true,
};

}  // namespace QelGLMaterials

// Render takes the row as a template argument, so each member gets its own instantiation and the
// row need not be passed at run time.
QelGL::RenderMethod rm_Qrv3_Cpt_Falloff_Texture2(QelGLMaterials::Render<QelGLMaterials::kQrv3_Cpt_Falloff_Texture2>,
                                                 Qrv3_Cpt_Falloff_Texture2_FieldNames,
                                                 Qrv3_Cpt_Falloff_Texture2_FieldSizes, "Qrv3_Cpt_Falloff_Texture2");
