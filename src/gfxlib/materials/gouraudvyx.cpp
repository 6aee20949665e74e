// The member GouraudVyx: a flat-coloured UI movie shape under the movie's colour transform.
#include "gfxlib/materials/members_local.h"
#include "gfxlib/materials/memberunit_local.h"
#include "gfxlib/materials/vyxblocks_local.h"

constexpr const char* GouraudVyx_FieldNames[] = {
    "Parameters",      "MVMatrix",         "State", "Coordinates", "ColourModulator",
    "ColourTranslate", "MatDiffuseColour", nullptr};
// Matched to the names by position: Coordinates is the fourth name and its size is the fourth
// here, 6. The names carry one more entry, the closing null.
constexpr int32_t GouraudVyx_FieldSizes[] = {16, 64, 60, 6, 16, 16, 4};

// Passes itself to its base as a template argument; Fill and gStaticData, which the row below
// uses, are inherited from there.
struct GeoPrim_GouraudVyx : QelGLInternal::MaterialStatics<GeoPrim_GouraudVyx, 0, 0, 0> {
  static constexpr uint8_t gDefaultPCode[] = {0x00, 0x00};
};

namespace QelGLMaterials {
namespace {

constexpr auto& kGouraudVyxNames = GouraudVyx_FieldNames;
// Three signed 16-bit components take 3 * 2 = 6 bytes, the size listed for Coordinates. Change
// both together.
constexpr MemberAttribute kGouraudVyxAttributes[] = {
    FieldArray(GX_VA_POS, SlotOf(kGouraudVyxNames, "Coordinates"), 6, GX_POS_XYZ, GX_S16, 3)};
static_assert(AttributesFitFields(kGouraudVyxNames, GouraudVyx_FieldSizes, kGouraudVyxAttributes));
// This member has no ComputationIndex field, so the row below stores -1 for its slot.
static_assert(SlotOf(kGouraudVyxNames, "ComputationIndex") == -1);

}  // namespace

const MemberRow kGouraudVyx = {
    "GouraudVyx",
    GouraudVyx_FieldNames,
    GouraudVyx_FieldSizes,
    NumFields(kGouraudVyxNames),
    kGouraudVyxAttributes,
    int(sizeof kGouraudVyxAttributes / sizeof kGouraudVyxAttributes[0]),
    false,
    0,
    TexCoordsOf(kGouraudVyxAttributes),
    VertexMaskOf(kGouraudVyxAttributes, false),
    SlotOf(kGouraudVyxNames, "ComputationIndex"),
    BlockChoice::kAlways,
    GeoPrim_GouraudVyx::Fill,
    &GeoPrim_GouraudVyx::gStaticData,
    {HookedBlock<kGouraudVyx, kGouraudVyxBlocks>, nullptr},
    MemberSlotsOf(kGouraudVyxNames),
    LoadedTexturesOf(kGouraudVyxNames, GouraudVyx_FieldSizes),
};

}  // namespace QelGLMaterials

// Stays outside the namespace because materials.cpp declares it there under this exact name and
// takes its address.
QelGL::RenderMethod rm_GouraudVyx(QelGLMaterials::Render<QelGLMaterials::kGouraudVyx>, GouraudVyx_FieldNames,
                                  GouraudVyx_FieldSizes, "GouraudVyx");
