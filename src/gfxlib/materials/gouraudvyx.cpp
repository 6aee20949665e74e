// The member GouraudVyx: a flat-coloured UI movie shape under the movie's colour transform.
#include "gfxlib/materials/members_local.h"
#include "gfxlib/materials/memberunit_local.h"
#include "gfxlib/materials/vyxblocks_local.h"

constexpr const char* GouraudVyx_FieldNames[] = {
    "Parameters",      "MVMatrix",         "State", "Coordinates", "ColourModulator",
    "ColourTranslate", "MatDiffuseColour", nullptr};
constexpr int32_t GouraudVyx_FieldSizes[] = {16, 64, 60, 6, 16, 16, 4};

struct GeoPrim_GouraudVyx : QelGLInternal::MaterialStatics<GeoPrim_GouraudVyx, 0, 0, 0> {
  static constexpr uint8_t gDefaultPCode[] = {0x00, 0x00};
};

namespace QelGLMaterials {
namespace {

constexpr auto& kNames = GouraudVyx_FieldNames;
constexpr MemberAttribute kAttributes[] = {
    FieldArray(GX_VA_POS, SlotOf(kNames, "Coordinates"), 6, GX_POS_XYZ, GX_S16, 3)};
static_assert(AttributesFitFields(kNames, GouraudVyx_FieldSizes, kAttributes));
static_assert(SlotOf(kNames, "ComputationIndex") == -1);

}  // namespace

const MemberRow kGouraudVyx = {
    "GouraudVyx",
    GouraudVyx_FieldNames,
    GouraudVyx_FieldSizes,
    NumFields(kNames),
    kAttributes,
    int(sizeof kAttributes / sizeof kAttributes[0]),
    false,
    0,
    TexCoordsOf(kAttributes),
    VertexMaskOf(kAttributes, false),
    SlotOf(kNames, "ComputationIndex"),
    BlockChoice::kAlways,
    GeoPrim_GouraudVyx::Fill,
    &GeoPrim_GouraudVyx::gStaticData,
    {HookedBlock<kGouraudVyx, kGouraudVyxBlocks>, nullptr},
    MemberSlotsOf(kNames),
    LoadedTexturesOf(kNames, GouraudVyx_FieldSizes),
};

}  // namespace QelGLMaterials

QelGL::RenderMethod rm_GouraudVyx(QelGLMaterials::Render<QelGLMaterials::kGouraudVyx>, GouraudVyx_FieldNames,
                                  GouraudVyx_FieldSizes, "GouraudVyx");
