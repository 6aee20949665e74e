// The member SingleDrawTexture: the immediate textured drawer's unlit primitives, the texture
// times the vertex colour, their float positions, colours and texture coordinates copied into
// the volatile buffer.
#include "gfxlib/materials/members_local.h"
#include "gfxlib/materials/memberunit_local.h"
#include "gfxlib/materials/singledrawblock_local.h"

// UV takes slot 4 here, ahead of Texture at 5 and State at 6, so slot numbers cannot be carried
// over from a member with another field list. Code that needs a slot should look it up by name.
constexpr const char* SingleDrawTexture_FieldNames[] = {"Parameters", "MVMatrix", "Coordinates", "Colours",
                                                        "UV",         "Texture",  "State",       nullptr};
// Seven sizes for seven names, the closing null having none. UV's 8 bytes are two floats, and each
// other per-vertex size must likewise equal the one in its attribute below.
constexpr int32_t SingleDrawTexture_FieldSizes[] = {16, 64, 12, 4, 8, 88, 60};

// The first template number, 3, equals the count of VolatileCopy attributes below; a further
// copied field would have to change both, and the programme too.
struct GeoPrim_SingleDrawTexture : QelGLInternal::MaterialStatics<GeoPrim_SingleDrawTexture, 3, 0, 0> {
  // Load the texture; copy Coordinates (12-byte elements), Colours (4) and UV (8).
  static constexpr uint8_t gDefaultPCode[] = {0x04, 0x00, 0x03, 0x02, 0x0C, 0x03, 0x04,
                                              0x04, 0x08, 0xFF, 0xFF, 0x00, 0x00};
};

namespace QelGLMaterials {
namespace {

constexpr auto& kSingleDrawTextureNames = SingleDrawTexture_FieldNames;
// Copies 0, 1 and 2 make 12 + 4 + 8 = 24 bytes a vertex. The last argument is a count of fraction
// bits, which matters only to fixed-point formats, so the floats leave it at 0.
constexpr MemberAttribute kSingleDrawTextureAttributes[] = {
    VolatileCopy(GX_VA_POS, SlotOf(kSingleDrawTextureNames, "Coordinates"), 0, 12, GX_POS_XYZ, GX_F32, 0),
    VolatileCopy(GX_VA_CLR0, SlotOf(kSingleDrawTextureNames, "Colours"), 1, 4, GX_CLR_RGBA, GX_RGBA8, 0),
    VolatileCopy(GX_VA_TEX0, SlotOf(kSingleDrawTextureNames, "UV"), 2, 8, GX_TEX_ST, GX_F32, 0)};
// Checks the attributes against the field tables while compiling, so a mismatch stops the build
// instead of misreading vertices.
static_assert(AttributesFitFields(kSingleDrawTextureNames, SingleDrawTexture_FieldSizes, kSingleDrawTextureAttributes));
static_assert(SlotOf(kSingleDrawTextureNames, "ComputationIndex") == -1);

void SingleDrawTextureBlock000(QelGLInternal::PCodeData& data, QelGLInternal::StaticData& statics);

}  // namespace

// The texture coordinate count and vertex mask come from the attribute array, so the TEX0 entry
// there is what brings UV into the vertex format.
const MemberRow kSingleDrawTexture = {
    "SingleDrawTexture",
    SingleDrawTexture_FieldNames,
    SingleDrawTexture_FieldSizes,
    NumFields(kSingleDrawTextureNames),
    kSingleDrawTextureAttributes,
    int(sizeof kSingleDrawTextureAttributes / sizeof kSingleDrawTextureAttributes[0]),
    false,
    1,
    TexCoordsOf(kSingleDrawTextureAttributes),
    VertexMaskOf(kSingleDrawTextureAttributes, false),
    SlotOf(kSingleDrawTextureNames, "ComputationIndex"),
    BlockChoice::kAlways,
    GeoPrim_SingleDrawTexture::Fill,
    &GeoPrim_SingleDrawTexture::gStaticData,
    {SingleDrawTextureBlock000, nullptr},
    MemberSlotsOf(kSingleDrawTextureNames),
    LoadedTexturesOf(kSingleDrawTextureNames, SingleDrawTexture_FieldSizes),
    {},  // no lighting: the drawers give the colours
    true,
};

namespace {

// Passing its own row gives the shared block this member's slots and attributes; kTexture keeps
// the reset stages, which read the texture.
void SingleDrawTextureBlock000(QelGLInternal::PCodeData& data, QelGLInternal::StaticData& statics) {
  SingleDrawBlock(kSingleDrawTexture, data, statics, SingleDrawKind::kTexture);
}

}  // namespace

}  // namespace QelGLMaterials

QelGL::RenderMethod rm_SingleDrawTexture(QelGLMaterials::Render<QelGLMaterials::kSingleDrawTexture>,
                                         SingleDrawTexture_FieldNames, SingleDrawTexture_FieldSizes,
                                         "SingleDrawTexture");
