// The world member Qrv3_Cpt_Texture1LightmapAnimUV: a texture and a second layer, both texture matrices loaded on every
// draw.
#include "gfxlib/materials/worldfields_local.h"
#include "gfxlib/materials/worldmember_local.h"
#include "gfxlib/materials/worldmembers_local.h"

constexpr auto& Qrv3_Cpt_Texture1LightmapAnimUV_FieldNames = QelGLMaterials::kTwoLayerFieldNames;
constexpr auto& Qrv3_Cpt_Texture1LightmapAnimUV_FieldSizes = QelGLMaterials::kTwoLayerFieldSizes;

struct GeoPrim_Qrv3_Cpt_Texture1LightmapAnimUV : QelGLMaterials::WorldStatics<GeoPrim_Qrv3_Cpt_Texture1LightmapAnimUV> {
};

namespace QelGLMaterials {
namespace {

constexpr auto& kNames = Qrv3_Cpt_Texture1LightmapAnimUV_FieldNames;
constexpr WorldLayer kLayers[] = {
    {SlotOf(kNames, "GeomName_Texture"), SlotOf(kNames, "UV"), SlotOf(kNames, "GeomName_MatAnim0"), GX_TEXMTX0,
     MatrixLoad::kEveryDraw, GX_TEXMAP0},
    {SlotOf(kNames, "GeomName_Texture1"), SlotOf(kNames, "UV1"), SlotOf(kNames, "GeomName_MatAnim1"), GX_TEXMTX1,
     MatrixLoad::kEveryDraw, GX_TEXMAP1},
};

}  // namespace

const WorldMember kQrv3_Cpt_Texture1LightmapAnimUV = {
    "Qrv3_Cpt_Texture1LightmapAnimUV",
    Qrv3_Cpt_Texture1LightmapAnimUV_FieldNames,
    Qrv3_Cpt_Texture1LightmapAnimUV_FieldSizes,
    NumFields(kNames),
    SlotOf(kNames, "GeomName_ComputationIndex"),
    AttributesOf(kNames),
    kLayers,
    int(sizeof kLayers / sizeof kLayers[0]),
    GeoPrim_Qrv3_Cpt_Texture1LightmapAnimUV::Fill,
    &GeoPrim_Qrv3_Cpt_Texture1LightmapAnimUV::gStaticData,
    CompBlock003<kQrv3_Cpt_Texture1LightmapAnimUV>,
    CompBlock004<kQrv3_Cpt_Texture1LightmapAnimUV>,
    CompBlock005<kQrv3_Cpt_Texture1LightmapAnimUV>,
    SlotsOf(kNames),
    WorldProgramme::kLightmap,
    false,
};

}  // namespace QelGLMaterials

QelGL::RenderMethod rm_Qrv3_Cpt_Texture1LightmapAnimUV(
    QelGLMaterials::Render<QelGLMaterials::kQrv3_Cpt_Texture1LightmapAnimUV>,
    Qrv3_Cpt_Texture1LightmapAnimUV_FieldNames, Qrv3_Cpt_Texture1LightmapAnimUV_FieldSizes,
    "Qrv3_Cpt_Texture1LightmapAnimUV");
