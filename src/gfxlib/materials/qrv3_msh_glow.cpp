// The member Qrv3_Msh_Glow: vertex colours drawn as a glow.
#include "gfxlib/materials/members_local.h"
#include "gfxlib/materials/memberunit_local.h"
#include "gfxlib/materials/meshblocks_local.h"

// Describes an unlit mesh material that takes its colour from the vertex data. Its field list has
// no texture, UV or normal entries, and the attribute table is just as short. The MemberRow joins
// these tables with kGlowBlocks and is the argument on which Render is instantiated.
constexpr const char* Qrv3_Msh_Glow_FieldNames[] = {"Parameters",       "MVMatrix",    "ViewMatrix", "Offset",
                                                    "LightSources",     "Coordinates", "Colours",    "State",
                                                    "ComputationIndex", nullptr};
// Nine sizes match nine names. Offset sits at slot 3, ahead of the vertex fields, so slot numbers
// from other members do not carry over.
constexpr int32_t Qrv3_Msh_Glow_FieldSizes[] = {16, 64, 64, 16, 112, 6, 4, 60, 4};

struct GeoPrim_Qrv3_Msh_Glow : QelGLInternal::MaterialStatics<GeoPrim_Qrv3_Msh_Glow, 0, 0, 0> {
  static constexpr uint8_t gDefaultPCode[] = {0x00, 0x00};
};

namespace QelGLMaterials {
namespace {

constexpr auto& kQrv3_Msh_GlowNames = Qrv3_Msh_Glow_FieldNames;
// Position and colour are the whole vertex: 6 bytes of coordinates with 8 fraction bits, and 4
// bytes of RGBA.
constexpr MemberAttribute kQrv3_Msh_GlowAttributes[] = {
    FieldArray(GX_VA_POS, SlotOf(kQrv3_Msh_GlowNames, "Coordinates"), 6, GX_POS_XYZ, GX_U16, 8),
    FieldArray(GX_VA_CLR0, SlotOf(kQrv3_Msh_GlowNames, "Colours"), 4, GX_CLR_RGBA, GX_RGBA8, 0)};
static_assert(AttributesFitFields(kQrv3_Msh_GlowNames, Qrv3_Msh_Glow_FieldSizes, kQrv3_Msh_GlowAttributes));
static_assert(SlotOf(kQrv3_Msh_GlowNames, "ComputationIndex") == 8);
// kNone selects no mesh lighting, although LightSources is still declared as a field at slot 4.
constexpr MeshLightingRow kQrv3_Msh_GlowLighting =
    MeshLightingOf(MeshLighting::kNone, LightingTime::kStateReset, 0, kQrv3_Msh_GlowNames);
static_assert(HasLightingFields(kQrv3_Msh_GlowLighting));

}  // namespace

// With no texture attribute in the table, TexCoordsOf has no coordinate set to report.
const MemberRow kQrv3_Msh_Glow = {
    "Qrv3_Msh_Glow",
    Qrv3_Msh_Glow_FieldNames,
    Qrv3_Msh_Glow_FieldSizes,
    NumFields(kQrv3_Msh_GlowNames),
    kQrv3_Msh_GlowAttributes,
    int(sizeof kQrv3_Msh_GlowAttributes / sizeof kQrv3_Msh_GlowAttributes[0]),
    false,
    1,
    TexCoordsOf(kQrv3_Msh_GlowAttributes),
    VertexMaskOf(kQrv3_Msh_GlowAttributes, false),
    SlotOf(kQrv3_Msh_GlowNames, "ComputationIndex"),
    BlockChoice::kMesh,
    GeoPrim_Qrv3_Msh_Glow::Fill,
    &GeoPrim_Qrv3_Msh_Glow::gStaticData,
    {HookedBlock<kQrv3_Msh_Glow, kGlowBlocks>, HookedBlock<kQrv3_Msh_Glow, kGlowBlocks>},
    MemberSlotsOf(kQrv3_Msh_GlowNames),
    LoadedTexturesOf(kQrv3_Msh_GlowNames, Qrv3_Msh_Glow_FieldSizes),
    kQrv3_Msh_GlowLighting,
};

}  // namespace QelGLMaterials

QelGL::RenderMethod rm_Qrv3_Msh_Glow(QelGLMaterials::Render<QelGLMaterials::kQrv3_Msh_Glow>, Qrv3_Msh_Glow_FieldNames,
                                     Qrv3_Msh_Glow_FieldSizes, "Qrv3_Msh_Glow");
