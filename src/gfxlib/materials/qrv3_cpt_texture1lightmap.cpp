// The world member Qrv3_Cpt_Texture1Lightmap: a texture and a second layer combined by a selectable mode.
#include "gfxlib/materials/worldfields_local.h"
#include "gfxlib/materials/worldmember_local.h"
#include "gfxlib/materials/worldmembers_local.h"

// Sets up a world draw method with two texture layers on the shared two-layer field lists. Each
// layer gets its texture, coordinate and matrix slots by name, and the WorldMember row carries
// them to Render and the CompBlock functions, which are instantiated on it. The lists are
// references to shared arrays, so an edit there also reaches Qrv3_Cpt_Texture1LightmapAnimUV.
constexpr auto& Qrv3_Cpt_Texture1Lightmap_FieldNames = QelGLMaterials::kTwoLayerFieldNames;
constexpr auto& Qrv3_Cpt_Texture1Lightmap_FieldSizes = QelGLMaterials::kTwoLayerFieldSizes;

struct GeoPrim_Qrv3_Cpt_Texture1Lightmap : QelGLMaterials::WorldStatics<GeoPrim_Qrv3_Cpt_Texture1Lightmap> {};

namespace QelGLMaterials {
namespace {

constexpr auto& kQrv3_Cpt_Texture1LightmapNames = Qrv3_Cpt_Texture1Lightmap_FieldNames;
// Both layers use kOnBlockChange, so a matrix that changes between draws of one block belongs in
// the AnimUV member instead. The second layer has its own coordinates, UV1, and can be mapped
// independently of the first.
constexpr WorldLayer kQrv3_Cpt_Texture1LightmapLayers[] = {
    {SlotOf(kQrv3_Cpt_Texture1LightmapNames, "GeomName_Texture"), SlotOf(kQrv3_Cpt_Texture1LightmapNames, "UV"),
     SlotOf(kQrv3_Cpt_Texture1LightmapNames, "GeomName_MatAnim0"), GX_TEXMTX0, MatrixLoad::kOnBlockChange, GX_TEXMAP0},
    {SlotOf(kQrv3_Cpt_Texture1LightmapNames, "GeomName_Texture1"), SlotOf(kQrv3_Cpt_Texture1LightmapNames, "UV1"),
     SlotOf(kQrv3_Cpt_Texture1LightmapNames, "GeomName_MatAnim1"), GX_TEXMTX1, MatrixLoad::kOnBlockChange, GX_TEXMAP1},
};

}  // namespace

// The programme is kLightmap and the last flag is false, whereas the kMultiLayer members pass
// true; having two layers does not make the rows interchangeable.
const WorldMember kQrv3_Cpt_Texture1Lightmap = {
    "Qrv3_Cpt_Texture1Lightmap",
    Qrv3_Cpt_Texture1Lightmap_FieldNames,
    Qrv3_Cpt_Texture1Lightmap_FieldSizes,
    NumFields(kQrv3_Cpt_Texture1LightmapNames),
    SlotOf(kQrv3_Cpt_Texture1LightmapNames, "GeomName_ComputationIndex"),
    AttributesOf(kQrv3_Cpt_Texture1LightmapNames),
    kQrv3_Cpt_Texture1LightmapLayers,
    int(sizeof kQrv3_Cpt_Texture1LightmapLayers / sizeof kQrv3_Cpt_Texture1LightmapLayers[0]),
    GeoPrim_Qrv3_Cpt_Texture1Lightmap::Fill,
    &GeoPrim_Qrv3_Cpt_Texture1Lightmap::gStaticData,
    CompBlock003<kQrv3_Cpt_Texture1Lightmap>,
    CompBlock004<kQrv3_Cpt_Texture1Lightmap>,
    CompBlock005<kQrv3_Cpt_Texture1Lightmap>,
    SlotsOf(kQrv3_Cpt_Texture1LightmapNames),
    WorldProgramme::kLightmap,
    false,
};

}  // namespace QelGLMaterials

QelGL::RenderMethod rm_Qrv3_Cpt_Texture1Lightmap(QelGLMaterials::Render<QelGLMaterials::kQrv3_Cpt_Texture1Lightmap>,
                                                 Qrv3_Cpt_Texture1Lightmap_FieldNames,
                                                 Qrv3_Cpt_Texture1Lightmap_FieldSizes, "Qrv3_Cpt_Texture1Lightmap");
