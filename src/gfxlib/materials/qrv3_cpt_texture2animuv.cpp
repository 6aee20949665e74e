// The world member Qrv3_Cpt_Texture2AnimUV: two texture layers, both texture matrices loaded on every draw.
#include "gfxlib/materials/worldfields_local.h"
#include "gfxlib/materials/worldmember_local.h"
#include "gfxlib/materials/worldmembers_local.h"

// Sets up a two-layer world material whose texture matrices may change from one draw to the next.
// It shares its field tables and its kMultiLayer programme with Qrv3_Cpt_Texture2, and the
// difference lies in the layer table's matrix timing. That table reaches Render and the block
// functions through the WorldMember record.
constexpr auto& Qrv3_Cpt_Texture2AnimUV_FieldNames = QelGLMaterials::kTwoLayerFieldNames;
constexpr auto& Qrv3_Cpt_Texture2AnimUV_FieldSizes = QelGLMaterials::kTwoLayerFieldSizes;

struct GeoPrim_Qrv3_Cpt_Texture2AnimUV : QelGLMaterials::WorldStatics<GeoPrim_Qrv3_Cpt_Texture2AnimUV> {};

namespace QelGLMaterials {
namespace {

constexpr auto& kQrv3_Cpt_Texture2AnimUVNames = Qrv3_Cpt_Texture2AnimUV_FieldNames;
// kEveryDraw is what sets this member apart: with kOnBlockChange, a MatAnim0 or MatAnim1 altered
// between draws that stay in one block would not be picked up by that rule. The cost is two matrix
// loads per draw.
constexpr WorldLayer kQrv3_Cpt_Texture2AnimUVLayers[] = {
    {SlotOf(kQrv3_Cpt_Texture2AnimUVNames, "GeomName_Texture"), SlotOf(kQrv3_Cpt_Texture2AnimUVNames, "UV"),
     SlotOf(kQrv3_Cpt_Texture2AnimUVNames, "GeomName_MatAnim0"), GX_TEXMTX0, MatrixLoad::kEveryDraw, GX_TEXMAP0},
    {SlotOf(kQrv3_Cpt_Texture2AnimUVNames, "GeomName_Texture1"), SlotOf(kQrv3_Cpt_Texture2AnimUVNames, "UV1"),
     SlotOf(kQrv3_Cpt_Texture2AnimUVNames, "GeomName_MatAnim1"), GX_TEXMTX1, MatrixLoad::kEveryDraw, GX_TEXMAP1},
};

}  // namespace

// The record names itself as template argument of its block functions, which C++ allows because
// the name is in scope before its initialiser.
const WorldMember kQrv3_Cpt_Texture2AnimUV = {
    "Qrv3_Cpt_Texture2AnimUV",
    Qrv3_Cpt_Texture2AnimUV_FieldNames,
    Qrv3_Cpt_Texture2AnimUV_FieldSizes,
    NumFields(kQrv3_Cpt_Texture2AnimUVNames),
    SlotOf(kQrv3_Cpt_Texture2AnimUVNames, "GeomName_ComputationIndex"),
    AttributesOf(kQrv3_Cpt_Texture2AnimUVNames),
    kQrv3_Cpt_Texture2AnimUVLayers,
    int(sizeof kQrv3_Cpt_Texture2AnimUVLayers / sizeof kQrv3_Cpt_Texture2AnimUVLayers[0]),
    GeoPrim_Qrv3_Cpt_Texture2AnimUV::Fill,
    &GeoPrim_Qrv3_Cpt_Texture2AnimUV::gStaticData,
    CompBlock003<kQrv3_Cpt_Texture2AnimUV>,
    CompBlock004<kQrv3_Cpt_Texture2AnimUV>,
    CompBlock005<kQrv3_Cpt_Texture2AnimUV>,
    SlotsOf(kQrv3_Cpt_Texture2AnimUVNames),
    WorldProgramme::kMultiLayer,
    true,
};

}  // namespace QelGLMaterials

QelGL::RenderMethod rm_Qrv3_Cpt_Texture2AnimUV(QelGLMaterials::Render<QelGLMaterials::kQrv3_Cpt_Texture2AnimUV>,
                                               Qrv3_Cpt_Texture2AnimUV_FieldNames, Qrv3_Cpt_Texture2AnimUV_FieldSizes,
                                               "Qrv3_Cpt_Texture2AnimUV");
