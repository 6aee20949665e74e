// The member Qrv3_PlayerSkin_LitTextureObjectFog: the player's skinned texture over vertex colours, lit per vertex and
// fogged.
#include "gfxlib/materials/members_local.h"
#include "gfxlib/materials/memberunit_local.h"
#include "gfxlib/materials/skinblocks_local.h"

// The 19 names take slots 0 to 18. VtxColours at slot 9 is the field that
// Qrv3_Skin_LitTextureObjectFog does not have, so Texture and what follows sit one slot higher
// here than there.
constexpr const char* Qrv3_PlayerSkin_LitTextureObjectFog_FieldNames[] = {
    "Parameters",         "PalletMatrix", "Weights",     "MVMatrix",   "ModelMatrix", "IrradBlock",
    "QRVCharacterAlpha",  "Coordinates",  "UV",          "VtxColours", "Texture",     "State",
    "DirectNormals",      "MtxIndices",   "NrmMatrices", "FogTexture", "FogParams",   "ComputationIndex",
    "GeomName_StqAdjust", nullptr};
// VtxColours at slot 9 is 2 bytes, not the 4 of the mesh members, because its colours are packed
// as RGB565.
constexpr int32_t Qrv3_PlayerSkin_LitTextureObjectFog_FieldSizes[] = {16, 4,  16, 64, 64, 16, 16, 6, 4, 2,
                                                                      88, 60, 3,  1,  4,  88, 16, 4, 16};

// Supplies the default pcode to its base, from which the row takes Fill and gStaticData.
struct GeoPrim_Qrv3_PlayerSkin_LitTextureObjectFog
    : QelGLInternal::MaterialStatics<GeoPrim_Qrv3_PlayerSkin_LitTextureObjectFog, 0, 1, 1> {
  static constexpr uint8_t gDefaultPCode[] = {0x04, 0x00, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00,
                                              0x00, 0x06, 0x00, 0x04, 0xFF, 0x00, 0x00, 0x00};
};

namespace QelGLMaterials {
namespace {

constexpr auto& kQrv3_PlayerSkin_LitTextureObjectFogNames = Qrv3_PlayerSkin_LitTextureObjectFog_FieldNames;
// Positions are signed with 10 fraction bits, so they run from -32 to just under 32, and 1536
// means 1.5. RGB565 spends its 16 bits on red, green and blue and stores no alpha. The lit colours
// go to GX_VA_CLR1, leaving GX_VA_CLR0 to the field's own colours.
constexpr MemberAttribute kQrv3_PlayerSkin_LitTextureObjectFogAttributes[] = {
    FieldArray(GX_VA_POS, SlotOf(kQrv3_PlayerSkin_LitTextureObjectFogNames, "Coordinates"), 6, GX_POS_XYZ, GX_S16, 10),
    FieldArray(GX_VA_TEX0, SlotOf(kQrv3_PlayerSkin_LitTextureObjectFogNames, "UV"), 4, GX_TEX_ST, GX_S16, 10),
    FieldArray(GX_VA_CLR0, SlotOf(kQrv3_PlayerSkin_LitTextureObjectFogNames, "VtxColours"), 2, GX_CLR_RGBA, GX_RGB565,
               0),
    LitColours(GX_VA_CLR1)};
// Holds the 2 given for VtxColours above to the 2 in the size table, as it does for the other
// field arrays.
static_assert(AttributesFitFields(kQrv3_PlayerSkin_LitTextureObjectFogNames,
                                  Qrv3_PlayerSkin_LitTextureObjectFog_FieldSizes,
                                  kQrv3_PlayerSkin_LitTextureObjectFogAttributes));
// Fails the build if the list shifts, for example if VtxColours were dropped and ComputationIndex
// moved to 16.
static_assert(SlotOf(kQrv3_PlayerSkin_LitTextureObjectFogNames, "ComputationIndex") == 17);

}  // namespace

// The true, given again to VertexMaskOf, says that each vertex starts with a direct
// position-matrix index; the two must agree, or descriptor and mask would describe different
// vertices. The 2 covers both colour attributes. There is one block, and the second entry is null.
// The lighting row at the end of the mesh rows is left out, so that member takes its default.
const MemberRow kQrv3_PlayerSkin_LitTextureObjectFog = {
    "Qrv3_PlayerSkin_LitTextureObjectFog",
    Qrv3_PlayerSkin_LitTextureObjectFog_FieldNames,
    Qrv3_PlayerSkin_LitTextureObjectFog_FieldSizes,
    NumFields(kQrv3_PlayerSkin_LitTextureObjectFogNames),
    kQrv3_PlayerSkin_LitTextureObjectFogAttributes,
    int(sizeof kQrv3_PlayerSkin_LitTextureObjectFogAttributes /
        sizeof kQrv3_PlayerSkin_LitTextureObjectFogAttributes[0]),
    true,
    2,
    TexCoordsOf(kQrv3_PlayerSkin_LitTextureObjectFogAttributes),
    VertexMaskOf(kQrv3_PlayerSkin_LitTextureObjectFogAttributes, true),
    SlotOf(kQrv3_PlayerSkin_LitTextureObjectFogNames, "ComputationIndex"),
    BlockChoice::kSkin,
    GeoPrim_Qrv3_PlayerSkin_LitTextureObjectFog::Fill,
    &GeoPrim_Qrv3_PlayerSkin_LitTextureObjectFog::gStaticData,
    {HookedBlock<kQrv3_PlayerSkin_LitTextureObjectFog, kPlayerSkinBlocks>, nullptr},
    MemberSlotsOf(kQrv3_PlayerSkin_LitTextureObjectFogNames),
    LoadedTexturesOf(kQrv3_PlayerSkin_LitTextureObjectFogNames, Qrv3_PlayerSkin_LitTextureObjectFog_FieldSizes),
};

}  // namespace QelGLMaterials

// The arrays given here must be the ones in the row, since slots found in one are used on data
// laid out by the other.
QelGL::RenderMethod rm_Qrv3_PlayerSkin_LitTextureObjectFog(
    QelGLMaterials::Render<QelGLMaterials::kQrv3_PlayerSkin_LitTextureObjectFog>,
    Qrv3_PlayerSkin_LitTextureObjectFog_FieldNames, Qrv3_PlayerSkin_LitTextureObjectFog_FieldSizes,
    "Qrv3_PlayerSkin_LitTextureObjectFog");
