// The world member Qrv3_Cpt_Texture1: one texture over the vertex colour.
#include "gfxlib/materials/worldfields_local.h"
#include "gfxlib/materials/worldmember_local.h"
#include "gfxlib/materials/worldmembers_local.h"

// Sets up a world draw method with one texture layer, using the shared one-layer field lists. The
// slots found in those lists go into a layer table and a WorldMember row, on which Render and the
// CompBlock functions are instantiated.
constexpr auto& Qrv3_Cpt_Texture1_FieldNames = QelGLMaterials::kOneLayerFieldNames;
constexpr auto& Qrv3_Cpt_Texture1_FieldSizes = QelGLMaterials::kOneLayerFieldSizes;

struct GeoPrim_Qrv3_Cpt_Texture1 : QelGLMaterials::WorldStatics<GeoPrim_Qrv3_Cpt_Texture1> {};

namespace QelGLMaterials {
namespace {

constexpr auto& kNames = Qrv3_Cpt_Texture1_FieldNames;
// kOnBlockChange is what sets this layer apart from the one in Qrv3_Cpt_Texture1AnimUV, which has
// the same fields, GX matrix and texture map but loads with kEveryDraw.
constexpr WorldLayer kLayers[] = {
    {SlotOf(kNames, "GeomName_Texture"), SlotOf(kNames, "UV"), SlotOf(kNames, "GeomName_MatAnim0"), GX_TEXMTX0,
     MatrixLoad::kOnBlockChange, GX_TEXMAP0},
};

}  // namespace

const WorldMember kQrv3_Cpt_Texture1 = {
    "Qrv3_Cpt_Texture1",
    Qrv3_Cpt_Texture1_FieldNames,
    Qrv3_Cpt_Texture1_FieldSizes,
    NumFields(kNames),
    SlotOf(kNames, "GeomName_ComputationIndex"),
    AttributesOf(kNames),
    kLayers,
    int(sizeof kLayers / sizeof kLayers[0]),
    GeoPrim_Qrv3_Cpt_Texture1::Fill,
    &GeoPrim_Qrv3_Cpt_Texture1::gStaticData,
    CompBlock003<kQrv3_Cpt_Texture1>,
    CompBlock004<kQrv3_Cpt_Texture1>,
    CompBlock005<kQrv3_Cpt_Texture1>,
    SlotsOf(kNames),
    WorldProgramme::kTexture,
    true,
};

}  // namespace QelGLMaterials

QelGL::RenderMethod rm_Qrv3_Cpt_Texture1(QelGLMaterials::Render<QelGLMaterials::kQrv3_Cpt_Texture1>,
                                         Qrv3_Cpt_Texture1_FieldNames, Qrv3_Cpt_Texture1_FieldSizes,
                                         "Qrv3_Cpt_Texture1");
