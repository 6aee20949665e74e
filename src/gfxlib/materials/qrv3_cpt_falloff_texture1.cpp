// The world member Qrv3_Cpt_Falloff_Texture1: one texture with a view-angle falloff.
#include "gfxlib/materials/worldmember_local.h"
#include "gfxlib/materials/worldmembers_local.h"

// Sets up a world draw method with one texture layer and three extra fields for the falloff: a
// coefficient, a start colour and an end colour. Slot numbers are worked out from the field names
// at compile time and kept in a layer table and a WorldMember row. Render and the CompBlock
// functions take that row as a template argument, so a change to the field order reaches them
// through the row. The RenderMethod object receives Render with the same names and sizes.
constexpr const char* Qrv3_Cpt_Falloff_Texture1_FieldNames[] = {"Parameters",
                                                                "MVMatrix",
                                                                "ViewMatrix",
                                                                "Lights",
                                                                "Coordinates",
                                                                "Colours",
                                                                "Normals",
                                                                "UV",
                                                                "State",
                                                                "GeomName_Texture",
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
                                                                "GeomName_ComputationIndex",
                                                                nullptr};
// There are 26 sizes for 26 names. The falloff fields fill slots 13 to 15 with 16 bytes each,
// which puts ProjInfo in slot 16 and the 88-byte GeomName_ProjectiveTexture in slot 17. Several
// neighbours share the size 16, so two swapped entries there would not show up in the sizes;
// compare the names as well.
constexpr int32_t Qrv3_Cpt_Falloff_Texture1_FieldSizes[] = {16, 64, 64, 16, 6,  4,  3,  4,  60, 88, 16, 16, 16,
                                                            16, 16, 16, 16, 88, 64, 88, 16, 88, 16, 16, 64, 4};
static_assert(QelGLMaterials::AreWorldFields(Qrv3_Cpt_Falloff_Texture1_FieldNames,
                                             Qrv3_Cpt_Falloff_Texture1_FieldSizes));

// Adds nothing to its base. It exists to give WorldStatics a type of its own to be instantiated
// on, through which the row below gets Fill and gStaticData.
struct GeoPrim_Qrv3_Cpt_Falloff_Texture1 : QelGLMaterials::WorldStatics<GeoPrim_Qrv3_Cpt_Falloff_Texture1> {};

namespace QelGLMaterials {
namespace {

constexpr auto& kQrv3_Cpt_Falloff_Texture1Names = Qrv3_Cpt_Falloff_Texture1_FieldNames;
// The row resolves to texture slot 9, coordinate slot 7 and matrix slot 24, followed by the GX
// matrix, the time of its loading and the GX texture map. The slots are looked up by name, so they
// follow when fields move; a misspelt name would give -1 instead of a slot. The matrix uses
// kEveryDrawAtBinding, a different mode from the kEveryDraw of Qrv3_Cpt_Texture1AnimUV.
constexpr WorldLayer kQrv3_Cpt_Falloff_Texture1Layers[] = {
    {SlotOf(kQrv3_Cpt_Falloff_Texture1Names, "GeomName_Texture"), SlotOf(kQrv3_Cpt_Falloff_Texture1Names, "UV"),
     SlotOf(kQrv3_Cpt_Falloff_Texture1Names, "GeomName_MatAnim0"), GX_TEXMTX0, MatrixLoad::kEveryDrawAtBinding,
     GX_TEXMAP0},
};

}  // namespace

// The initialiser is positional, so the entries must keep the order of WorldMember's members. The
// layer count comes from sizeof and is 1 here; it follows the table if a row is added. The row's
// own name is already in scope inside its initialiser, which lets the CompBlock functions be
// instantiated on it.
const WorldMember kQrv3_Cpt_Falloff_Texture1 = {
    "Qrv3_Cpt_Falloff_Texture1",
    Qrv3_Cpt_Falloff_Texture1_FieldNames,
    Qrv3_Cpt_Falloff_Texture1_FieldSizes,
    NumFields(kQrv3_Cpt_Falloff_Texture1Names),
    SlotOf(kQrv3_Cpt_Falloff_Texture1Names, "GeomName_ComputationIndex"),
    AttributesOf(kQrv3_Cpt_Falloff_Texture1Names),
    kQrv3_Cpt_Falloff_Texture1Layers,
    int(sizeof kQrv3_Cpt_Falloff_Texture1Layers / sizeof kQrv3_Cpt_Falloff_Texture1Layers[0]),
    GeoPrim_Qrv3_Cpt_Falloff_Texture1::Fill,
    &GeoPrim_Qrv3_Cpt_Falloff_Texture1::gStaticData,
    CompBlock003<kQrv3_Cpt_Falloff_Texture1>,
    CompBlock004<kQrv3_Cpt_Falloff_Texture1>,
    CompBlock005<kQrv3_Cpt_Falloff_Texture1>,
    SlotsOf(kQrv3_Cpt_Falloff_Texture1Names),
    WorldProgramme::kTexture,
    true,
};

}  // namespace QelGLMaterials

QelGL::RenderMethod rm_Qrv3_Cpt_Falloff_Texture1(QelGLMaterials::Render<QelGLMaterials::kQrv3_Cpt_Falloff_Texture1>,
                                                 Qrv3_Cpt_Falloff_Texture1_FieldNames,
                                                 Qrv3_Cpt_Falloff_Texture1_FieldSizes, "Qrv3_Cpt_Falloff_Texture1");
