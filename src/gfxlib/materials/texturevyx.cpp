// The member TextureVyx: a textured UI movie shape, its texture coordinates made from its
// positions by the shape's texture matrix, under the movie's colour transform.
#include "gfxlib/materials/members_local.h"
#include "gfxlib/materials/memberunit_local.h"
#include "gfxlib/materials/vyxblocks_local.h"

constexpr const char* TextureVyx_FieldNames[] = {
    "Parameters",  "MVMatrix",        "State",           "Texture",          "GeomName_TextureMatrix",
    "Coordinates", "ColourModulator", "ColourTranslate", "MatDiffuseColour", nullptr};
// Coordinates are three 16-bit integers, 6 bytes; the two colour-transform fields are four floats
// each, while MatDiffuseColour is four bytes.
constexpr int32_t TextureVyx_FieldSizes[] = {16, 64, 60, 88, 64, 6, 16, 16, 4};

// The zero counts go with an attribute list that has no volatile copies: positions are read from
// the field's own array.
struct GeoPrim_TextureVyx : QelGLInternal::MaterialStatics<GeoPrim_TextureVyx, 0, 0, 0> {
  static constexpr uint8_t gDefaultPCode[] = {0x04, 0x00, 0x00, 0x00};
};

namespace QelGLMaterials {
namespace {

constexpr auto& kTextureVyxNames = TextureVyx_FieldNames;
// Three fraction bits make a stored 80 mean 10.0, with steps of 0.125. A change here must also
// reach the depth calculation in the set-up, which scales the same z by 0.125.
constexpr MemberAttribute kTextureVyxAttributes[] = {
    FieldArray(GX_VA_POS, SlotOf(kTextureVyxNames, "Coordinates"), 6, GX_POS_XYZ, GX_S16, 3)};
static_assert(AttributesFitFields(kTextureVyxNames, TextureVyx_FieldSizes, kTextureVyxAttributes));
static_assert(SlotOf(kTextureVyxNames, "ComputationIndex") == -1);

}  // namespace

// The row can name itself in HookedBlock because its name is in scope within its own initialiser.
// Initialisers stop after the loaded textures, so later members of MemberRow keep their defaults.
const MemberRow kTextureVyx = {
    "TextureVyx",
    TextureVyx_FieldNames,
    TextureVyx_FieldSizes,
    NumFields(kTextureVyxNames),
    kTextureVyxAttributes,
    int(sizeof kTextureVyxAttributes / sizeof kTextureVyxAttributes[0]),
    false,
    0,
    TexCoordsOf(kTextureVyxAttributes),
    VertexMaskOf(kTextureVyxAttributes, false),
    SlotOf(kTextureVyxNames, "ComputationIndex"),
    BlockChoice::kAlways,
    GeoPrim_TextureVyx::Fill,
    &GeoPrim_TextureVyx::gStaticData,
    {HookedBlock<kTextureVyx, kTextureVyxBlocks>, nullptr},
    MemberSlotsOf(kTextureVyxNames),
    LoadedTexturesOf(kTextureVyxNames, TextureVyx_FieldSizes),
};

}  // namespace QelGLMaterials

// Takes the same arrays as the row, keeping slot numbers in step.
QelGL::RenderMethod rm_TextureVyx(QelGLMaterials::Render<QelGLMaterials::kTextureVyx>, TextureVyx_FieldNames,
                                  TextureVyx_FieldSizes, "TextureVyx");
