// The member Qrv3_Msh_Texture2Lightmap: two textures and a lightmap.
#include "gfxlib/materials/members_local.h"
#include "gfxlib/materials/memberunit_local.h"
#include "gfxlib/materials/meshblocks_local.h"

// There are 21 fields, with ComputationIndex at slot 17. The vertex colour field is called Colours
// here, not VtxColours as in Qrv3_Msh_Texture2Envmap, and the lookup below has to use that
// spelling.
constexpr const char* Qrv3_Msh_Texture2Lightmap_FieldNames[] = {"Parameters",
                                                                "MVMatrix",
                                                                "ViewMatrix",
                                                                "LightSources",
                                                                "Coordinates",
                                                                "Colours",
                                                                "Normals",
                                                                "UV",
                                                                "UV1",
                                                                "UV2",
                                                                "State",
                                                                "Texture",
                                                                "Texture1",
                                                                "Texture2",
                                                                "Offset",
                                                                "RenderFlags",
                                                                "FixedAlphaBlend",
                                                                "ComputationIndex",
                                                                "GeomName_MatAnim0",
                                                                "GeomName_MatAnim1",
                                                                "GeomName_MatAnim2",
                                                                nullptr};
// One size per name in the same order. LightSources at slot 3 takes 112 bytes, and the three UV
// sets at slots 7 to 9 take 4 bytes each, two 16-bit values.
constexpr int32_t Qrv3_Msh_Texture2Lightmap_FieldSizes[] = {16, 64, 64, 112, 6,  4,  3, 4,  4,  4, 60,
                                                            88, 88, 88, 16,  16, 16, 4, 64, 64, 64};

// The row gets Fill and gStaticData through this struct's base. The struct must stay distinct from
// those of the other members, because it is also the argument that selects the base instantiation.
struct GeoPrim_Qrv3_Msh_Texture2Lightmap : QelGLInternal::MaterialStatics<GeoPrim_Qrv3_Msh_Texture2Lightmap, 0, 0, 0> {
  static constexpr uint8_t gDefaultPCode[] = {0x04, 0x00, 0x04, 0x01, 0x04, 0x02, 0x00, 0x00};
};

namespace QelGLMaterials {
namespace {

// Being a reference, this makes no second table: the row, the lookups and the render method all
// read one list of names.
constexpr auto& kQrv3_Msh_Texture2LightmapNames = Qrv3_Msh_Texture2Lightmap_FieldNames;
// Six attributes, within the limit of kMaxFrameAttributes, which is 8. The third UV set goes to
// GX_VA_TEX2, for which SetUpVertex works out k = 2 and sets up texture coordinate 2. Normals are
// signed bytes with 6 fraction bits, so 64 stands for 1.0 and -64 for -1.0.
constexpr MemberAttribute kQrv3_Msh_Texture2LightmapAttributes[] = {
    FieldArray(GX_VA_POS, SlotOf(kQrv3_Msh_Texture2LightmapNames, "Coordinates"), 6, GX_POS_XYZ, GX_U16, 8),
    FieldArray(GX_VA_CLR0, SlotOf(kQrv3_Msh_Texture2LightmapNames, "Colours"), 4, GX_CLR_RGBA, GX_RGBA8, 0),
    FieldArray(GX_VA_NRM, SlotOf(kQrv3_Msh_Texture2LightmapNames, "Normals"), 3, GX_NRM_XYZ, GX_S8, 6),
    FieldArray(GX_VA_TEX0, SlotOf(kQrv3_Msh_Texture2LightmapNames, "UV"), 4, GX_TEX_ST, GX_S16, 10),
    FieldArray(GX_VA_TEX1, SlotOf(kQrv3_Msh_Texture2LightmapNames, "UV1"), 4, GX_TEX_ST, GX_S16, 10),
    FieldArray(GX_VA_TEX2, SlotOf(kQrv3_Msh_Texture2LightmapNames, "UV2"), 4, GX_TEX_ST, GX_S16, 10)};
// Changing a stride such as the 6 of Coordinates means changing its entry in the size table as
// well; this check compares the two tables at compile time.
static_assert(AttributesFitFields(kQrv3_Msh_Texture2LightmapNames, Qrv3_Msh_Texture2Lightmap_FieldSizes,
                                  kQrv3_Msh_Texture2LightmapAttributes));
// Counting from 0, FixedAlphaBlend is 16 and ComputationIndex follows at 17. The row looks the
// slot up by name, so this guards the order of the list, not the lookup.
static_assert(SlotOf(kQrv3_Msh_Texture2LightmapNames, "ComputationIndex") == 17);
// Asks for hardware lights at every draw, so this lighting does not wait for a state reset. The
// names are passed in because the slots differ between members: ViewMatrix is 2 in both mesh
// members, but State is 10 here and 12 in the other.
constexpr MeshLightingRow kQrv3_Msh_Texture2LightmapLighting =
    MeshLightingOf(MeshLighting::kHardwareLights, LightingTime::kEveryDraw, 0, kQrv3_Msh_Texture2LightmapNames);
// Turns a field that the chosen lighting needs but the list lacks into a build error.
static_assert(HasLightingFields(kQrv3_Msh_Texture2LightmapLighting));

}  // namespace

// One channel is enough because GX_VA_CLR0 is the only colour attribute; adding a second colour
// means raising the 1. Texture coordinate count, vertex mask and slots are computed from the
// tables above and follow them when they change. The two block entries are identical, so either
// choice runs the same code.
const MemberRow kQrv3_Msh_Texture2Lightmap = {
    "Qrv3_Msh_Texture2Lightmap",
    Qrv3_Msh_Texture2Lightmap_FieldNames,
    Qrv3_Msh_Texture2Lightmap_FieldSizes,
    NumFields(kQrv3_Msh_Texture2LightmapNames),
    kQrv3_Msh_Texture2LightmapAttributes,
    int(sizeof kQrv3_Msh_Texture2LightmapAttributes / sizeof kQrv3_Msh_Texture2LightmapAttributes[0]),
    false,
    1,
    TexCoordsOf(kQrv3_Msh_Texture2LightmapAttributes),
    VertexMaskOf(kQrv3_Msh_Texture2LightmapAttributes, false),
    SlotOf(kQrv3_Msh_Texture2LightmapNames, "ComputationIndex"),
    BlockChoice::kMesh,
    GeoPrim_Qrv3_Msh_Texture2Lightmap::Fill,
    &GeoPrim_Qrv3_Msh_Texture2Lightmap::gStaticData,
    {HookedBlock<kQrv3_Msh_Texture2Lightmap, kTexture2LightmapBlocks>,
     HookedBlock<kQrv3_Msh_Texture2Lightmap, kTexture2LightmapBlocks>},
    MemberSlotsOf(kQrv3_Msh_Texture2LightmapNames),
    LoadedTexturesOf(kQrv3_Msh_Texture2LightmapNames, Qrv3_Msh_Texture2Lightmap_FieldSizes),
    kQrv3_Msh_Texture2LightmapLighting,
};

}  // namespace QelGLMaterials

// The row is a template argument of Render, so this member gets a render function of its own with
// the row fixed at compile time.
QelGL::RenderMethod rm_Qrv3_Msh_Texture2Lightmap(QelGLMaterials::Render<QelGLMaterials::kQrv3_Msh_Texture2Lightmap>,
                                                 Qrv3_Msh_Texture2Lightmap_FieldNames,
                                                 Qrv3_Msh_Texture2Lightmap_FieldSizes, "Qrv3_Msh_Texture2Lightmap");
