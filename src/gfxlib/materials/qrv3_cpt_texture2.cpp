// The world member Qrv3_Cpt_Texture2: two texture layers.
#include "gfxlib/materials/worldfields_local.h"
#include "gfxlib/materials/worldmember_local.h"
#include "gfxlib/materials/worldmembers_local.h"

constexpr auto& Qrv3_Cpt_Texture2_FieldNames = QelGLMaterials::kTwoLayerFieldNames;
constexpr auto& Qrv3_Cpt_Texture2_FieldSizes = QelGLMaterials::kTwoLayerFieldSizes;

struct GeoPrim_Qrv3_Cpt_Texture2 : QelGLMaterials::WorldStatics<GeoPrim_Qrv3_Cpt_Texture2> {};

namespace QelGLMaterials {
namespace {

constexpr auto& kNames = Qrv3_Cpt_Texture2_FieldNames;
constexpr WorldLayer kLayers[] = {
    {SlotOf(kNames, "GeomName_Texture"), SlotOf(kNames, "UV"), SlotOf(kNames, "GeomName_MatAnim0"), GX_TEXMTX0,
     MatrixLoad::kOnBlockChange, GX_TEXMAP0},
    {SlotOf(kNames, "GeomName_Texture1"), SlotOf(kNames, "UV1"), SlotOf(kNames, "GeomName_MatAnim1"), GX_TEXMTX1,
     MatrixLoad::kOnBlockChange, GX_TEXMAP1},
};

}  // namespace

const WorldMember kQrv3_Cpt_Texture2 = {
    "Qrv3_Cpt_Texture2",
    Qrv3_Cpt_Texture2_FieldNames,
    Qrv3_Cpt_Texture2_FieldSizes,
    NumFields(kNames),
    SlotOf(kNames, "GeomName_ComputationIndex"),
    AttributesOf(kNames),
    kLayers,
    int(sizeof kLayers / sizeof kLayers[0]),
    GeoPrim_Qrv3_Cpt_Texture2::Fill,
    &GeoPrim_Qrv3_Cpt_Texture2::gStaticData,
    CompBlock003<kQrv3_Cpt_Texture2>,
    CompBlock004<kQrv3_Cpt_Texture2>,
    CompBlock005<kQrv3_Cpt_Texture2>,
    SlotsOf(kNames),
    WorldProgramme::kMultiLayer,
    true,
};

}  // namespace QelGLMaterials

QelGL::RenderMethod rm_Qrv3_Cpt_Texture2(QelGLMaterials::Render<QelGLMaterials::kQrv3_Cpt_Texture2>,
                                         Qrv3_Cpt_Texture2_FieldNames, Qrv3_Cpt_Texture2_FieldSizes,
                                         "Qrv3_Cpt_Texture2");
