// The member SingleDrawGouraud: the immediate Gouraud drawer's unlit primitives, one colour per
// vertex and no texture, their float positions and colours copied into the volatile buffer.
#include "gfxlib/materials/members_local.h"
#include "gfxlib/materials/memberunit_local.h"
#include "gfxlib/materials/singledrawblock_local.h"

// A field's slot is its position in this list, so Coordinates is slot 2 and Colours slot 3. The
// closing null marks the end and has no size below; moving a name means moving its size with it.
constexpr const char* SingleDrawGouraud_FieldNames[] = {"Parameters", "MVMatrix", "Coordinates",
                                                        "Colours",    "State",    nullptr};
// Bytes per element in the order of the names: 12 is a position of three floats, 4 a colour of one
// byte per channel.
constexpr int32_t SingleDrawGouraud_FieldSizes[] = {16, 64, 12, 4, 60};

// The base is given this struct as a template argument so that it can reach the programme below;
// the row takes Fill and gStaticData from it.
struct GeoPrim_SingleDrawGouraud : QelGLInternal::MaterialStatics<GeoPrim_SingleDrawGouraud, 2, 0, 0> {
  // Copy Coordinates (12-byte elements) and Colours (4).
  static constexpr uint8_t gDefaultPCode[] = {0x03, 0x02, 0x0C, 0x03, 0x04, 0xFF, 0xFF, 0x00, 0x00};
};

namespace QelGLMaterials {
namespace {

constexpr auto& kSingleDrawGouraudNames = SingleDrawGouraud_FieldNames;
// The copies are numbered 0 and 1 in this order, and their sizes make 12 + 4 = 16 bytes a vertex.
constexpr MemberAttribute kSingleDrawGouraudAttributes[] = {
    VolatileCopy(GX_VA_POS, SlotOf(kSingleDrawGouraudNames, "Coordinates"), 0, 12, GX_POS_XYZ, GX_F32, 0),
    VolatileCopy(GX_VA_CLR0, SlotOf(kSingleDrawGouraudNames, "Colours"), 1, 4, GX_CLR_RGBA, GX_RGBA8, 0)};
static_assert(AttributesFitFields(kSingleDrawGouraudNames, SingleDrawGouraud_FieldSizes, kSingleDrawGouraudAttributes));
// With no such field there is nothing to choose a block by, which is why the row says kAlways and
// has one block.
static_assert(SlotOf(kSingleDrawGouraudNames, "ComputationIndex") == -1);

// Declared ahead because the row needs the function's address while the function's body needs the
// row.
void SingleDrawGouraudBlock000(QelGLInternal::PCodeData& data, QelGLInternal::StaticData& statics);

}  // namespace

// The initialisers are positional, so their order must follow MemberRow's. Counts, masks and slots
// are computed from the arrays above and follow a change to them.
const MemberRow kSingleDrawGouraud = {
    "SingleDrawGouraud",
    SingleDrawGouraud_FieldNames,
    SingleDrawGouraud_FieldSizes,
    NumFields(kSingleDrawGouraudNames),
    kSingleDrawGouraudAttributes,
    int(sizeof kSingleDrawGouraudAttributes / sizeof kSingleDrawGouraudAttributes[0]),
    false,
    1,
    TexCoordsOf(kSingleDrawGouraudAttributes),
    VertexMaskOf(kSingleDrawGouraudAttributes, false),
    SlotOf(kSingleDrawGouraudNames, "ComputationIndex"),
    BlockChoice::kAlways,
    GeoPrim_SingleDrawGouraud::Fill,
    &GeoPrim_SingleDrawGouraud::gStaticData,
    {SingleDrawGouraudBlock000, nullptr},
    MemberSlotsOf(kSingleDrawGouraudNames),
    LoadedTexturesOf(kSingleDrawGouraudNames, SingleDrawGouraud_FieldSizes),
    {},  // no lighting: the drawers give the colours
    true,
};

namespace {

void SingleDrawGouraudBlock000(QelGLInternal::PCodeData& data, QelGLInternal::StaticData& statics) {
  SingleDrawBlock(kSingleDrawGouraud, data, statics, SingleDrawKind::kGouraud);
}

}  // namespace

}  // namespace QelGLMaterials

// Built from the same name and size arrays as the row, so both number the fields alike.
QelGL::RenderMethod rm_SingleDrawGouraud(QelGLMaterials::Render<QelGLMaterials::kSingleDrawGouraud>,
                                         SingleDrawGouraud_FieldNames, SingleDrawGouraud_FieldSizes,
                                         "SingleDrawGouraud");
