// The member Qrv3_Msh_Refractive_Texture1: a base texture over a refracting surface.
#include "gfxlib/materials/members_local.h"
#include "gfxlib/materials/memberunit_local.h"
#include "gfxlib/materials/meshblocks_local.h"

// Describes a mesh material that has two texture fields, BaseTexture and RefractiveTexture, and a
// second vertex colour that comes from lighting. Slots are found by name in the field table, so
// the vertex and lighting tables follow when a field moves, while the size table has to be kept in
// step by hand. The member row joins these tables to the kRefractiveTexture1Blocks functions, and
// Render is instantiated on that row for the render method.
constexpr const char* Qrv3_Msh_Refractive_Texture1_FieldNames[] = {"Parameters",
                                                                   "MVMatrix",
                                                                   "ModelMatrix",
                                                                   "IrradBlock",
                                                                   "Coordinates",
                                                                   "VtxColours",
                                                                   "UV",
                                                                   "DirectNormals",
                                                                   "State",
                                                                   "BaseTexture",
                                                                   "RefractiveTexture",
                                                                   "ProjTextureMatrix",
                                                                   "RefractiveParams",
                                                                   "RefractiveIndexParams",
                                                                   "RenderFlags",
                                                                   "FixedAlphaBlend",
                                                                   "ComputationIndex",
                                                                   "GeomName_MatAnim0",
                                                                   nullptr};
// UV (4) comes before DirectNormals (3) here, whereas Qrv3_Msh_Refractive has its normals before
// UV. Copying a run of sizes from one member to the other would therefore swap the two.
constexpr int32_t Qrv3_Msh_Refractive_Texture1_FieldSizes[] = {16, 64, 64, 16, 6,  4,  4,  3, 60,
                                                               88, 88, 64, 16, 16, 16, 16, 4, 64};

// Fill and gStaticData, which the row below uses, are not in this body: they are inherited through
// MaterialStatics.
struct GeoPrim_Qrv3_Msh_Refractive_Texture1
    : QelGLInternal::MaterialStatics<GeoPrim_Qrv3_Msh_Refractive_Texture1, 0, 0, 1> {
  static constexpr uint8_t gDefaultPCode[] = {0x06, 0x00, 0x04, 0xFF, 0x00, 0x00, 0x00};
};

namespace QelGLMaterials {
namespace {

constexpr auto& kQrv3_Msh_Refractive_Texture1Names = Qrv3_Msh_Refractive_Texture1_FieldNames;
// UV pairs are two signed 16-bit numbers with 10 fraction bits: 1024 means 1.0, and the range is
// -32 to just under 32. LitColours is given no field slot, so the second colour is not tied to an
// entry of the name table. DirectNormals is a field, but no attribute here reads it.
constexpr MemberAttribute kQrv3_Msh_Refractive_Texture1Attributes[] = {
    FieldArray(GX_VA_POS, SlotOf(kQrv3_Msh_Refractive_Texture1Names, "Coordinates"), 6, GX_POS_XYZ, GX_S16, 8),
    FieldArray(GX_VA_CLR0, SlotOf(kQrv3_Msh_Refractive_Texture1Names, "VtxColours"), 4, GX_CLR_RGBA, GX_RGBA8, 0),
    FieldArray(GX_VA_TEX0, SlotOf(kQrv3_Msh_Refractive_Texture1Names, "UV"), 4, GX_TEX_ST, GX_S16, 10),
    LitColours(GX_VA_CLR1)};
// Compares the attributes with the size table, so that an element size changed in one place and
// not in the other can be caught before the program runs.
static_assert(AttributesFitFields(kQrv3_Msh_Refractive_Texture1Names, Qrv3_Msh_Refractive_Texture1_FieldSizes,
                                  kQrv3_Msh_Refractive_Texture1Attributes));
// Two slots later than in Qrv3_Msh_Refractive, since this table has 16 names before
// ComputationIndex and that one has 14.
static_assert(SlotOf(kQrv3_Msh_Refractive_Texture1Names, "ComputationIndex") == 16);
// Chooses kUnlitProgramme where the other two refractive members choose kNormalMatrix; the timing,
// kEveryDraw, is the same for all three.
constexpr MeshLightingRow kQrv3_Msh_Refractive_Texture1Lighting =
    MeshLightingOf(MeshLighting::kUnlitProgramme, LightingTime::kEveryDraw, 0, kQrv3_Msh_Refractive_Texture1Names);
static_assert(HasLightingFields(kQrv3_Msh_Refractive_Texture1Lighting));

}  // namespace

// The attribute count comes from dividing the sizes of the array and of one element, here 4, so a
// new attribute is counted without an edit to the row.
const MemberRow kQrv3_Msh_Refractive_Texture1 = {
    "Qrv3_Msh_Refractive_Texture1",
    Qrv3_Msh_Refractive_Texture1_FieldNames,
    Qrv3_Msh_Refractive_Texture1_FieldSizes,
    NumFields(kQrv3_Msh_Refractive_Texture1Names),
    kQrv3_Msh_Refractive_Texture1Attributes,
    int(sizeof kQrv3_Msh_Refractive_Texture1Attributes / sizeof kQrv3_Msh_Refractive_Texture1Attributes[0]),
    false,
    2,
    TexCoordsOf(kQrv3_Msh_Refractive_Texture1Attributes),
    VertexMaskOf(kQrv3_Msh_Refractive_Texture1Attributes, false),
    SlotOf(kQrv3_Msh_Refractive_Texture1Names, "ComputationIndex"),
    BlockChoice::kMesh,
    GeoPrim_Qrv3_Msh_Refractive_Texture1::Fill,
    &GeoPrim_Qrv3_Msh_Refractive_Texture1::gStaticData,
    {HookedBlock<kQrv3_Msh_Refractive_Texture1, kRefractiveTexture1Blocks>,
     HookedBlock<kQrv3_Msh_Refractive_Texture1, kRefractiveTexture1Blocks>},
    MemberSlotsOf(kQrv3_Msh_Refractive_Texture1Names),
    LoadedTexturesOf(kQrv3_Msh_Refractive_Texture1Names, Qrv3_Msh_Refractive_Texture1_FieldSizes),
    kQrv3_Msh_Refractive_Texture1Lighting,
};

}  // namespace QelGLMaterials

// Passes the same name and size arrays that the row points to, so the render method and the row
// cannot disagree about the field layout.
QelGL::RenderMethod rm_Qrv3_Msh_Refractive_Texture1(
    QelGLMaterials::Render<QelGLMaterials::kQrv3_Msh_Refractive_Texture1>, Qrv3_Msh_Refractive_Texture1_FieldNames,
    Qrv3_Msh_Refractive_Texture1_FieldSizes, "Qrv3_Msh_Refractive_Texture1");
