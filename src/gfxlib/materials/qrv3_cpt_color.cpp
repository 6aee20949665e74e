// The world member Qrv3_Cpt_Color: vertex colour only.
#include "gfxlib/materials/worldmember_local.h"
#include "gfxlib/materials/worldmembers_local.h"

// Sets up a world draw method that has no texture layers of its own, though its fields still
// include the projective, fog and fade textures. The field lists are turned into slot numbers at
// compile time and stored in one constant WorldMember row. Render and the three CompBlock
// functions are instantiated on that row, so they share one description of the data. The
// RenderMethod object at the end ties Render to the same two lists.
constexpr const char* Qrv3_Cpt_Color_FieldNames[] = {"Parameters",
                                                     "MVMatrix",
                                                     "ViewMatrix",
                                                     "Lights",
                                                     "Coordinates",
                                                     "Colours",
                                                     "Normals",
                                                     "State",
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
                                                     "GeomName_ComputationIndex",
                                                     nullptr};
// Matched to the names by position: 20 sizes for 20 names, the closing nullptr not counted. State
// in slot 7 is 60 bytes and GeomName_ComputationIndex in slot 19 is 4. A field added to one list
// needs its partner at the same position in the other, or each later field takes its neighbour's
// size.
constexpr int32_t Qrv3_Cpt_Color_FieldSizes[] = {16, 64, 64, 16, 6,  4,  3,  60, 16, 16,
                                                 16, 16, 88, 64, 88, 16, 88, 16, 16, 4};
static_assert(QelGLMaterials::AreWorldFields(Qrv3_Cpt_Color_FieldNames, Qrv3_Cpt_Color_FieldSizes));

struct GeoPrim_Qrv3_Cpt_Color : QelGLMaterials::WorldStatics<GeoPrim_Qrv3_Cpt_Color> {};

namespace QelGLMaterials {
namespace {

// A reference keeps the array type, and with it the length, which a plain pointer would lose.
constexpr auto& kQrv3_Cpt_ColorNames = Qrv3_Cpt_Color_FieldNames;
}  // namespace

// The nullptr and 0 after the attributes are the layer table and its count; they belong together,
// so adding a layer means changing both.
const WorldMember kQrv3_Cpt_Color = {
    "Qrv3_Cpt_Color",
    Qrv3_Cpt_Color_FieldNames,
    Qrv3_Cpt_Color_FieldSizes,
    NumFields(kQrv3_Cpt_ColorNames),
    SlotOf(kQrv3_Cpt_ColorNames, "GeomName_ComputationIndex"),
    AttributesOf(kQrv3_Cpt_ColorNames),
    nullptr,
    0,
    GeoPrim_Qrv3_Cpt_Color::Fill,
    &GeoPrim_Qrv3_Cpt_Color::gStaticData,
    CompBlock003<kQrv3_Cpt_Color>,
    CompBlock004<kQrv3_Cpt_Color>,
    CompBlock005<kQrv3_Cpt_Color>,
    SlotsOf(kQrv3_Cpt_ColorNames),
    WorldProgramme::kColour,
    true,
};

}  // namespace QelGLMaterials

QelGL::RenderMethod rm_Qrv3_Cpt_Color(QelGLMaterials::Render<QelGLMaterials::kQrv3_Cpt_Color>,
                                      Qrv3_Cpt_Color_FieldNames, Qrv3_Cpt_Color_FieldSizes, "Qrv3_Cpt_Color");
