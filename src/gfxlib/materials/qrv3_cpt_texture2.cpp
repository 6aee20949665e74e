// The world member Qrv3_Cpt_Texture2: two texture layers.
#include "gfxlib/materials/worldfields_local.h"
#include "gfxlib/materials/worldmember_local.h"
#include "gfxlib/materials/worldmembers_local.h"

// Sets up a world material with two independently mapped texture layers. Field names and sizes
// come from the shared two-layer tables, and the layer table turns them into slots. The
// WorldMember record carries both to the block functions and to Render, which are instantiated on
// the record itself.
constexpr auto& Qrv3_Cpt_Texture2_FieldNames = QelGLMaterials::kTwoLayerFieldNames;
constexpr auto& Qrv3_Cpt_Texture2_FieldSizes = QelGLMaterials::kTwoLayerFieldSizes;

struct GeoPrim_Qrv3_Cpt_Texture2 : QelGLMaterials::WorldStatics<GeoPrim_Qrv3_Cpt_Texture2> {};

namespace QelGLMaterials {
namespace {

constexpr auto& kQrv3_Cpt_Texture2Names = Qrv3_Cpt_Texture2_FieldNames;
// Row order pairs the resources: the first texture uses UV, MatAnim0, GX_TEXMTX0 and GX_TEXMAP0,
// the second UV1, MatAnim1, GX_TEXMTX1 and GX_TEXMAP1. Sharing a matrix or map between rows would
// let the second load replace the first.
constexpr WorldLayer kQrv3_Cpt_Texture2Layers[] = {
    {SlotOf(kQrv3_Cpt_Texture2Names, "GeomName_Texture"), SlotOf(kQrv3_Cpt_Texture2Names, "UV"),
     SlotOf(kQrv3_Cpt_Texture2Names, "GeomName_MatAnim0"), GX_TEXMTX0, MatrixLoad::kOnBlockChange, GX_TEXMAP0},
    {SlotOf(kQrv3_Cpt_Texture2Names, "GeomName_Texture1"), SlotOf(kQrv3_Cpt_Texture2Names, "UV1"),
     SlotOf(kQrv3_Cpt_Texture2Names, "GeomName_MatAnim1"), GX_TEXMTX1, MatrixLoad::kOnBlockChange, GX_TEXMAP1},
};

}  // namespace

// The layer count is derived with sizeof, here 2, so it follows the table when a row is added.
const WorldMember kQrv3_Cpt_Texture2 = {
    "Qrv3_Cpt_Texture2",
    Qrv3_Cpt_Texture2_FieldNames,
    Qrv3_Cpt_Texture2_FieldSizes,
    NumFields(kQrv3_Cpt_Texture2Names),
    SlotOf(kQrv3_Cpt_Texture2Names, "GeomName_ComputationIndex"),
    AttributesOf(kQrv3_Cpt_Texture2Names),
    kQrv3_Cpt_Texture2Layers,
    int(sizeof kQrv3_Cpt_Texture2Layers / sizeof kQrv3_Cpt_Texture2Layers[0]),
    GeoPrim_Qrv3_Cpt_Texture2::Fill,
    &GeoPrim_Qrv3_Cpt_Texture2::gStaticData,
    CompBlock003<kQrv3_Cpt_Texture2>,
    CompBlock004<kQrv3_Cpt_Texture2>,
    CompBlock005<kQrv3_Cpt_Texture2>,
    SlotsOf(kQrv3_Cpt_Texture2Names),
    WorldProgramme::kMultiLayer,
    true,
};

}  // namespace QelGLMaterials

QelGL::RenderMethod rm_Qrv3_Cpt_Texture2(QelGLMaterials::Render<QelGLMaterials::kQrv3_Cpt_Texture2>,
                                         Qrv3_Cpt_Texture2_FieldNames, Qrv3_Cpt_Texture2_FieldSizes,
                                         "Qrv3_Cpt_Texture2");
