// The world member Qrv3_Cpt_Texture1OneBitAlpha: one texture whose alpha is cut to on or off.
#include "gfxlib/materials/worldfields_local.h"
#include "gfxlib/materials/worldmember_local.h"
#include "gfxlib/materials/worldmembers_local.h"

// Describes a one-layer world material through constant tables and hands them to the renderer. The
// shared one-layer field list feeds SlotOf, which turns field names into slot numbers for the
// layer table. The WorldMember record gathers these tables with the fill and block functions, and
// the RenderMethod at the end ties that record to its own instantiation of Render.
constexpr auto& Qrv3_Cpt_Texture1OneBitAlpha_FieldNames = QelGLMaterials::kOneLayerFieldNames;
constexpr auto& Qrv3_Cpt_Texture1OneBitAlpha_FieldSizes = QelGLMaterials::kOneLayerFieldSizes;

struct GeoPrim_Qrv3_Cpt_Texture1OneBitAlpha : QelGLMaterials::WorldStatics<GeoPrim_Qrv3_Cpt_Texture1OneBitAlpha> {};

namespace QelGLMaterials {
namespace {

constexpr auto& kQrv3_Cpt_Texture1OneBitAlphaNames = Qrv3_Cpt_Texture1OneBitAlpha_FieldNames;
// The layer gets its slots by field name, so reordering the shared field list moves them without
// an edit here. The matrix load into GX_TEXMTX0 is tied to a block change.
constexpr WorldLayer kQrv3_Cpt_Texture1OneBitAlphaLayers[] = {
    {SlotOf(kQrv3_Cpt_Texture1OneBitAlphaNames, "GeomName_Texture"), SlotOf(kQrv3_Cpt_Texture1OneBitAlphaNames, "UV"),
     SlotOf(kQrv3_Cpt_Texture1OneBitAlphaNames, "GeomName_MatAnim0"), GX_TEXMTX0, MatrixLoad::kOnBlockChange,
     GX_TEXMAP0},
};

}  // namespace

// kOneBitAlpha selects the programme for the cut alpha; the layer row itself holds nothing about
// alpha.
const WorldMember kQrv3_Cpt_Texture1OneBitAlpha = {
    "Qrv3_Cpt_Texture1OneBitAlpha",
    Qrv3_Cpt_Texture1OneBitAlpha_FieldNames,
    Qrv3_Cpt_Texture1OneBitAlpha_FieldSizes,
    NumFields(kQrv3_Cpt_Texture1OneBitAlphaNames),
    SlotOf(kQrv3_Cpt_Texture1OneBitAlphaNames, "GeomName_ComputationIndex"),
    AttributesOf(kQrv3_Cpt_Texture1OneBitAlphaNames),
    kQrv3_Cpt_Texture1OneBitAlphaLayers,
    int(sizeof kQrv3_Cpt_Texture1OneBitAlphaLayers / sizeof kQrv3_Cpt_Texture1OneBitAlphaLayers[0]),
    GeoPrim_Qrv3_Cpt_Texture1OneBitAlpha::Fill,
    &GeoPrim_Qrv3_Cpt_Texture1OneBitAlpha::gStaticData,
    CompBlock003<kQrv3_Cpt_Texture1OneBitAlpha>,
    CompBlock004<kQrv3_Cpt_Texture1OneBitAlpha>,
    CompBlock005<kQrv3_Cpt_Texture1OneBitAlpha>,
    SlotsOf(kQrv3_Cpt_Texture1OneBitAlphaNames),
    WorldProgramme::kOneBitAlpha,
    true,
};

}  // namespace QelGLMaterials

QelGL::RenderMethod rm_Qrv3_Cpt_Texture1OneBitAlpha(
    QelGLMaterials::Render<QelGLMaterials::kQrv3_Cpt_Texture1OneBitAlpha>, Qrv3_Cpt_Texture1OneBitAlpha_FieldNames,
    Qrv3_Cpt_Texture1OneBitAlpha_FieldSizes, "Qrv3_Cpt_Texture1OneBitAlpha");
