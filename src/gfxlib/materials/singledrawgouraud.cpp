// The member SingleDrawGouraud: the immediate Gouraud drawer's unlit primitives, one colour per
// vertex and no texture, their float positions and colours copied into the volatile buffer.
#include "gfxlib/materials/members_local.h"
#include "gfxlib/materials/memberunit_local.h"
#include "gfxlib/materials/singledrawblock_local.h"

constexpr const char* SingleDrawGouraud_FieldNames[] = {"Parameters", "MVMatrix", "Coordinates",
                                                        "Colours",    "State",    nullptr};
constexpr int32_t SingleDrawGouraud_FieldSizes[] = {16, 64, 12, 4, 60};

struct GeoPrim_SingleDrawGouraud : QelGLInternal::MaterialStatics<GeoPrim_SingleDrawGouraud, 2, 0, 0> {
  // Copy Coordinates (12-byte elements) and Colours (4).
  static constexpr uint8_t gDefaultPCode[] = {0x03, 0x02, 0x0C, 0x03, 0x04, 0xFF, 0xFF, 0x00, 0x00};
};

namespace QelGLMaterials {
namespace {

constexpr auto& kNames = SingleDrawGouraud_FieldNames;
constexpr MemberAttribute kAttributes[] = {
    VolatileCopy(GX_VA_POS, SlotOf(kNames, "Coordinates"), 0, 12, GX_POS_XYZ, GX_F32, 0),
    VolatileCopy(GX_VA_CLR0, SlotOf(kNames, "Colours"), 1, 4, GX_CLR_RGBA, GX_RGBA8, 0)};
static_assert(AttributesFitFields(kNames, SingleDrawGouraud_FieldSizes, kAttributes));
static_assert(SlotOf(kNames, "ComputationIndex") == -1);

void Block000(QelGLInternal::PCodeData& data, QelGLInternal::StaticData& statics);

}  // namespace

const MemberRow kSingleDrawGouraud = {
    "SingleDrawGouraud",
    SingleDrawGouraud_FieldNames,
    SingleDrawGouraud_FieldSizes,
    NumFields(kNames),
    kAttributes,
    int(sizeof kAttributes / sizeof kAttributes[0]),
    false,
    1,
    TexCoordsOf(kAttributes),
    VertexMaskOf(kAttributes, false),
    SlotOf(kNames, "ComputationIndex"),
    BlockChoice::kAlways,
    GeoPrim_SingleDrawGouraud::Fill,
    &GeoPrim_SingleDrawGouraud::gStaticData,
    {Block000, nullptr},
    MemberSlotsOf(kNames),
    LoadedTexturesOf(kNames, SingleDrawGouraud_FieldSizes),
    {},  // no lighting: the drawers give the colours
    true,
};

namespace {

void Block000(QelGLInternal::PCodeData& data, QelGLInternal::StaticData& statics) {
  SingleDrawBlock(kSingleDrawGouraud, data, statics, SingleDrawKind::kGouraud);
}

}  // namespace

}  // namespace QelGLMaterials

QelGL::RenderMethod rm_SingleDrawGouraud(QelGLMaterials::Render<QelGLMaterials::kSingleDrawGouraud>,
                                         SingleDrawGouraud_FieldNames, SingleDrawGouraud_FieldSizes,
                                         "SingleDrawGouraud");
