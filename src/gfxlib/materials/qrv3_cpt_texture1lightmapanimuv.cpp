// The world member Qrv3_Cpt_Texture1LightmapAnimUV: a texture and a second layer, both texture matrices loaded on every
// draw.
#include "gfxlib/materials/worldfields_local.h"
#include "gfxlib/materials/worldmember_local.h"
#include "gfxlib/materials/worldmembers_local.h"

// Sets up a world draw method with two texture layers whose matrices are loaded for every draw. It
// has the same shared field lists, programme and final flag as Qrv3_Cpt_Texture1Lightmap; the
// matrix load mode is the difference. The slots go from the names into the layer table and the
// WorldMember row, on which Render and the CompBlock functions are instantiated.
constexpr auto& Qrv3_Cpt_Texture1LightmapAnimUV_FieldNames = QelGLMaterials::kTwoLayerFieldNames;
constexpr auto& Qrv3_Cpt_Texture1LightmapAnimUV_FieldSizes = QelGLMaterials::kTwoLayerFieldSizes;

struct GeoPrim_Qrv3_Cpt_Texture1LightmapAnimUV : QelGLMaterials::WorldStatics<GeoPrim_Qrv3_Cpt_Texture1LightmapAnimUV> {
};

namespace QelGLMaterials {
namespace {

constexpr auto& kQrv3_Cpt_Texture1LightmapAnimUVNames = Qrv3_Cpt_Texture1LightmapAnimUV_FieldNames;
// The load mode is set for each row separately, so both need kEveryDraw for both matrices to stay
// current. GX_TEXMTX0 and GX_TEXMTX1 keep the two loads from overwriting each other.
constexpr WorldLayer kQrv3_Cpt_Texture1LightmapAnimUVLayers[] = {
    {SlotOf(kQrv3_Cpt_Texture1LightmapAnimUVNames, "GeomName_Texture"),
     SlotOf(kQrv3_Cpt_Texture1LightmapAnimUVNames, "UV"),
     SlotOf(kQrv3_Cpt_Texture1LightmapAnimUVNames, "GeomName_MatAnim0"), GX_TEXMTX0, MatrixLoad::kEveryDraw,
     GX_TEXMAP0},
    {SlotOf(kQrv3_Cpt_Texture1LightmapAnimUVNames, "GeomName_Texture1"),
     SlotOf(kQrv3_Cpt_Texture1LightmapAnimUVNames, "UV1"),
     SlotOf(kQrv3_Cpt_Texture1LightmapAnimUVNames, "GeomName_MatAnim1"), GX_TEXMTX1, MatrixLoad::kEveryDraw,
     GX_TEXMAP1},
};

}  // namespace

// The statics come from this member's own GeoPrim type, even though the field lists are shared;
// when copying a row, change the type in both Fill and gStaticData.
const WorldMember kQrv3_Cpt_Texture1LightmapAnimUV = {
    "Qrv3_Cpt_Texture1LightmapAnimUV",
    Qrv3_Cpt_Texture1LightmapAnimUV_FieldNames,
    Qrv3_Cpt_Texture1LightmapAnimUV_FieldSizes,
    NumFields(kQrv3_Cpt_Texture1LightmapAnimUVNames),
    SlotOf(kQrv3_Cpt_Texture1LightmapAnimUVNames, "GeomName_ComputationIndex"),
    AttributesOf(kQrv3_Cpt_Texture1LightmapAnimUVNames),
    kQrv3_Cpt_Texture1LightmapAnimUVLayers,
    int(sizeof kQrv3_Cpt_Texture1LightmapAnimUVLayers / sizeof kQrv3_Cpt_Texture1LightmapAnimUVLayers[0]),
    GeoPrim_Qrv3_Cpt_Texture1LightmapAnimUV::Fill,
    &GeoPrim_Qrv3_Cpt_Texture1LightmapAnimUV::gStaticData,
    CompBlock003<kQrv3_Cpt_Texture1LightmapAnimUV>,
    CompBlock004<kQrv3_Cpt_Texture1LightmapAnimUV>,
    CompBlock005<kQrv3_Cpt_Texture1LightmapAnimUV>,
    SlotsOf(kQrv3_Cpt_Texture1LightmapAnimUVNames),
    WorldProgramme::kLightmap,
    false,
};

}  // namespace QelGLMaterials

QelGL::RenderMethod rm_Qrv3_Cpt_Texture1LightmapAnimUV(
    QelGLMaterials::Render<QelGLMaterials::kQrv3_Cpt_Texture1LightmapAnimUV>,
    Qrv3_Cpt_Texture1LightmapAnimUV_FieldNames, Qrv3_Cpt_Texture1LightmapAnimUV_FieldSizes,
    "Qrv3_Cpt_Texture1LightmapAnimUV");
