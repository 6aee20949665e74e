// The world member Qrv3_Cpt_Texture2AnimUV: two texture layers, both texture matrices loaded on every draw.
#include "gfxlib/materials/worldfields_local.h"
#include "gfxlib/materials/worldmember_local.h"
#include "gfxlib/materials/worldmembers_local.h"

constexpr auto& Qrv3_Cpt_Texture2AnimUV_FieldNames = QelGLMaterials::kTwoLayerFieldNames;
constexpr auto& Qrv3_Cpt_Texture2AnimUV_FieldSizes = QelGLMaterials::kTwoLayerFieldSizes;

struct GeoPrim_Qrv3_Cpt_Texture2AnimUV : QelGLMaterials::WorldStatics<GeoPrim_Qrv3_Cpt_Texture2AnimUV> {};

namespace QelGLMaterials {
namespace {

constexpr auto& kNames = Qrv3_Cpt_Texture2AnimUV_FieldNames;
constexpr WorldLayer kLayers[] = {
    {SlotOf(kNames, "GeomName_Texture"), SlotOf(kNames, "UV"), SlotOf(kNames, "GeomName_MatAnim0"), GX_TEXMTX0,
     MatrixLoad::kEveryDraw, GX_TEXMAP0},
    {SlotOf(kNames, "GeomName_Texture1"), SlotOf(kNames, "UV1"), SlotOf(kNames, "GeomName_MatAnim1"), GX_TEXMTX1,
     MatrixLoad::kEveryDraw, GX_TEXMAP1},
};

}  // namespace

const WorldMember kQrv3_Cpt_Texture2AnimUV = {
    "Qrv3_Cpt_Texture2AnimUV",
    Qrv3_Cpt_Texture2AnimUV_FieldNames,
    Qrv3_Cpt_Texture2AnimUV_FieldSizes,
    NumFields(kNames),
    SlotOf(kNames, "GeomName_ComputationIndex"),
    AttributesOf(kNames),
    kLayers,
    int(sizeof kLayers / sizeof kLayers[0]),
    GeoPrim_Qrv3_Cpt_Texture2AnimUV::Fill,
    &GeoPrim_Qrv3_Cpt_Texture2AnimUV::gStaticData,
    CompBlock003<kQrv3_Cpt_Texture2AnimUV>,
    CompBlock004<kQrv3_Cpt_Texture2AnimUV>,
    CompBlock005<kQrv3_Cpt_Texture2AnimUV>,
    SlotsOf(kNames),
    WorldProgramme::kMultiLayer,
    true,
};

}  // namespace QelGLMaterials

QelGL::RenderMethod rm_Qrv3_Cpt_Texture2AnimUV(QelGLMaterials::Render<QelGLMaterials::kQrv3_Cpt_Texture2AnimUV>,
                                               Qrv3_Cpt_Texture2AnimUV_FieldNames, Qrv3_Cpt_Texture2AnimUV_FieldSizes,
                                               "Qrv3_Cpt_Texture2AnimUV");
