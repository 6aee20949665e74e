// The member Qrv3_Skin_LitTextureObjectFog: a skinned character's texture, lit per vertex and fogged.
#include "gfxlib/materials/members_local.h"
#include "gfxlib/materials/memberunit_local.h"
#include "gfxlib/materials/skinblocks_local.h"

// The 18 names match those of Qrv3_PlayerSkin_LitTextureObjectFog without VtxColours. Slots 0 to 8
// are therefore the same in both, while Texture is 9 here and 10 there, so a slot number must not
// be carried from one member to the other.
constexpr const char* Qrv3_Skin_LitTextureObjectFog_FieldNames[] = {"Parameters",
                                                                    "PalletMatrix",
                                                                    "Weights",
                                                                    "MVMatrix",
                                                                    "ModelMatrix",
                                                                    "IrradBlock",
                                                                    "QRVCharacterAlpha",
                                                                    "Coordinates",
                                                                    "UV",
                                                                    "Texture",
                                                                    "State",
                                                                    "DirectNormals",
                                                                    "MtxIndices",
                                                                    "NrmMatrices",
                                                                    "FogTexture",
                                                                    "FogParams",
                                                                    "ComputationIndex",
                                                                    "GeomName_StqAdjust",
                                                                    nullptr};
// 18 sizes, one per name. Coordinates at slot 7 has 6 bytes for three 16-bit values, and UV at
// slot 8 has 4 bytes for two.
constexpr int32_t Qrv3_Skin_LitTextureObjectFog_FieldSizes[] = {16, 4,  16, 64, 64, 16, 16, 6, 4,
                                                                88, 60, 3,  1,  4,  88, 16, 4, 16};

// A type of its own even though its base takes the same numbers as the player's, so the two
// skinned members use different instantiations of the base.
struct GeoPrim_Qrv3_Skin_LitTextureObjectFog
    : QelGLInternal::MaterialStatics<GeoPrim_Qrv3_Skin_LitTextureObjectFog, 0, 1, 1> {
  // These bytes equal those of Qrv3_PlayerSkin_LitTextureObjectFog, but the two copies are
  // independent: a change to one does not reach the other.
  static constexpr uint8_t gDefaultPCode[] = {0x04, 0x00, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00,
                                              0x00, 0x06, 0x00, 0x04, 0xFF, 0x00, 0x00, 0x00};
};

namespace QelGLMaterials {
namespace {

// The short name serves the lookups below; the array itself is also passed to the render method,
// outside this namespace.
constexpr auto& kQrv3_Skin_LitTextureObjectFogNames = Qrv3_Skin_LitTextureObjectFog_FieldNames;
// With no colour field to make room for, the lit colours take GX_VA_CLR0 rather than GX_VA_CLR1.
// Three attributes give three indices per vertex; the matrix index of a skinned vertex is sent
// directly and is not in this table. A UV of -512 means -0.5, with 10 fraction bits.
constexpr MemberAttribute kQrv3_Skin_LitTextureObjectFogAttributes[] = {
    FieldArray(GX_VA_POS, SlotOf(kQrv3_Skin_LitTextureObjectFogNames, "Coordinates"), 6, GX_POS_XYZ, GX_S16, 10),
    FieldArray(GX_VA_TEX0, SlotOf(kQrv3_Skin_LitTextureObjectFogNames, "UV"), 4, GX_TEX_ST, GX_S16, 10),
    LitColours(GX_VA_CLR0)};
// Compares the strides above, 6 for Coordinates and 4 for UV, with the size table before anything
// can be drawn with them.
static_assert(AttributesFitFields(kQrv3_Skin_LitTextureObjectFogNames, Qrv3_Skin_LitTextureObjectFog_FieldSizes,
                                  kQrv3_Skin_LitTextureObjectFogAttributes));
// One lower than in the player's member, which has an extra field ahead of it. A name inserted
// before ComputationIndex stops the build here.
static_assert(SlotOf(kQrv3_Skin_LitTextureObjectFogNames, "ComputationIndex") == 16);

}  // namespace

// One channel for the single colour attribute, and true twice for the matrix index at the head of
// each vertex. The block list differs from the player's: kSkinBlocks instead of kPlayerSkinBlocks,
// again with a null second entry. No lighting row is given, so the last member keeps its default;
// anything added to MemberRow before it would shift these positional values.
const MemberRow kQrv3_Skin_LitTextureObjectFog = {
    "Qrv3_Skin_LitTextureObjectFog",
    Qrv3_Skin_LitTextureObjectFog_FieldNames,
    Qrv3_Skin_LitTextureObjectFog_FieldSizes,
    NumFields(kQrv3_Skin_LitTextureObjectFogNames),
    kQrv3_Skin_LitTextureObjectFogAttributes,
    int(sizeof kQrv3_Skin_LitTextureObjectFogAttributes / sizeof kQrv3_Skin_LitTextureObjectFogAttributes[0]),
    true,
    1,
    TexCoordsOf(kQrv3_Skin_LitTextureObjectFogAttributes),
    VertexMaskOf(kQrv3_Skin_LitTextureObjectFogAttributes, true),
    SlotOf(kQrv3_Skin_LitTextureObjectFogNames, "ComputationIndex"),
    BlockChoice::kSkin,
    GeoPrim_Qrv3_Skin_LitTextureObjectFog::Fill,
    &GeoPrim_Qrv3_Skin_LitTextureObjectFog::gStaticData,
    {HookedBlock<kQrv3_Skin_LitTextureObjectFog, kSkinBlocks>, nullptr},
    MemberSlotsOf(kQrv3_Skin_LitTextureObjectFogNames),
    LoadedTexturesOf(kQrv3_Skin_LitTextureObjectFogNames, Qrv3_Skin_LitTextureObjectFog_FieldSizes),
};

}  // namespace QelGLMaterials

// The string repeats the name held in the row; the two are separate literals, so renaming the
// member means changing both.
QelGL::RenderMethod rm_Qrv3_Skin_LitTextureObjectFog(
    QelGLMaterials::Render<QelGLMaterials::kQrv3_Skin_LitTextureObjectFog>, Qrv3_Skin_LitTextureObjectFog_FieldNames,
    Qrv3_Skin_LitTextureObjectFog_FieldSizes, "Qrv3_Skin_LitTextureObjectFog");
