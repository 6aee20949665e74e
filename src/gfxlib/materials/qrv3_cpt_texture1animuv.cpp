// The world member Qrv3_Cpt_Texture1AnimUV: one texture with a texture matrix loaded on every draw.
#include "gfxlib/materials/worldfields_local.h"
#include "gfxlib/materials/worldmember_local.h"
#include "gfxlib/materials/worldmembers_local.h"

// Sets up a world draw method with the same shared one-layer fields as Qrv3_Cpt_Texture1,
// differing in when the texture matrix is loaded. The names become slots in a layer table and a
// WorldMember row, and Render and the CompBlock functions are instantiated on that row. Since the
// lists are references and not copies, an edit to the shared arrays changes both members.
constexpr auto& Qrv3_Cpt_Texture1AnimUV_FieldNames = QelGLMaterials::kOneLayerFieldNames;
constexpr auto& Qrv3_Cpt_Texture1AnimUV_FieldSizes = QelGLMaterials::kOneLayerFieldSizes;

struct GeoPrim_Qrv3_Cpt_Texture1AnimUV : QelGLMaterials::WorldStatics<GeoPrim_Qrv3_Cpt_Texture1AnimUV> {};

namespace QelGLMaterials {
namespace {

constexpr auto& kQrv3_Cpt_Texture1AnimUVNames = Qrv3_Cpt_Texture1AnimUV_FieldNames;
// kEveryDraw suits a matrix that may change between two draws of the same block; with
// kOnBlockChange the second draw could keep the matrix of the first.
constexpr WorldLayer kQrv3_Cpt_Texture1AnimUVLayers[] = {
    {SlotOf(kQrv3_Cpt_Texture1AnimUVNames, "GeomName_Texture"), SlotOf(kQrv3_Cpt_Texture1AnimUVNames, "UV"),
     SlotOf(kQrv3_Cpt_Texture1AnimUVNames, "GeomName_MatAnim0"), GX_TEXMTX0, MatrixLoad::kEveryDraw, GX_TEXMAP0},
};

}  // namespace

const WorldMember kQrv3_Cpt_Texture1AnimUV = {
    "Qrv3_Cpt_Texture1AnimUV",
    Qrv3_Cpt_Texture1AnimUV_FieldNames,
    Qrv3_Cpt_Texture1AnimUV_FieldSizes,
    NumFields(kQrv3_Cpt_Texture1AnimUVNames),
    SlotOf(kQrv3_Cpt_Texture1AnimUVNames, "GeomName_ComputationIndex"),
    AttributesOf(kQrv3_Cpt_Texture1AnimUVNames),
    kQrv3_Cpt_Texture1AnimUVLayers,
    int(sizeof kQrv3_Cpt_Texture1AnimUVLayers / sizeof kQrv3_Cpt_Texture1AnimUVLayers[0]),
    GeoPrim_Qrv3_Cpt_Texture1AnimUV::Fill,
    &GeoPrim_Qrv3_Cpt_Texture1AnimUV::gStaticData,
    CompBlock003<kQrv3_Cpt_Texture1AnimUV>,
    CompBlock004<kQrv3_Cpt_Texture1AnimUV>,
    CompBlock005<kQrv3_Cpt_Texture1AnimUV>,
    SlotsOf(kQrv3_Cpt_Texture1AnimUVNames),
    WorldProgramme::kTexture,
    true,
};

}  // namespace QelGLMaterials

QelGL::RenderMethod rm_Qrv3_Cpt_Texture1AnimUV(QelGLMaterials::Render<QelGLMaterials::kQrv3_Cpt_Texture1AnimUV>,
                                               Qrv3_Cpt_Texture1AnimUV_FieldNames, Qrv3_Cpt_Texture1AnimUV_FieldSizes,
                                               "Qrv3_Cpt_Texture1AnimUV");
