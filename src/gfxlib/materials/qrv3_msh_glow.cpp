// The member Qrv3_Msh_Glow: vertex colours drawn as a glow.
#include "gfxlib/materials/members_local.h"
#include "gfxlib/materials/memberunit_local.h"
#include "gfxlib/materials/meshblocks_local.h"

constexpr const char* Qrv3_Msh_Glow_FieldNames[] = {"Parameters",       "MVMatrix",    "ViewMatrix", "Offset",
                                                    "LightSources",     "Coordinates", "Colours",    "State",
                                                    "ComputationIndex", nullptr};
constexpr int32_t Qrv3_Msh_Glow_FieldSizes[] = {16, 64, 64, 16, 112, 6, 4, 60, 4};

struct GeoPrim_Qrv3_Msh_Glow : QelGLInternal::MaterialStatics<GeoPrim_Qrv3_Msh_Glow, 0, 0, 0> {
  static constexpr uint8_t gDefaultPCode[] = {0x00, 0x00};
};

namespace QelGLMaterials {
namespace {

constexpr auto& kNames = Qrv3_Msh_Glow_FieldNames;
constexpr MemberAttribute kAttributes[] = {
    FieldArray(GX_VA_POS, SlotOf(kNames, "Coordinates"), 6, GX_POS_XYZ, GX_U16, 8),
    FieldArray(GX_VA_CLR0, SlotOf(kNames, "Colours"), 4, GX_CLR_RGBA, GX_RGBA8, 0)};
static_assert(AttributesFitFields(kNames, Qrv3_Msh_Glow_FieldSizes, kAttributes));
static_assert(SlotOf(kNames, "ComputationIndex") == 8);
constexpr MeshLightingRow kLighting = MeshLightingOf(MeshLighting::kNone, LightingTime::kStateReset, 0, kNames);
static_assert(HasLightingFields(kLighting));

}  // namespace

const MemberRow kQrv3_Msh_Glow = {
    "Qrv3_Msh_Glow",
    Qrv3_Msh_Glow_FieldNames,
    Qrv3_Msh_Glow_FieldSizes,
    NumFields(kNames),
    kAttributes,
    int(sizeof kAttributes / sizeof kAttributes[0]),
    false,
    1,
    TexCoordsOf(kAttributes),
    VertexMaskOf(kAttributes, false),
    SlotOf(kNames, "ComputationIndex"),
    BlockChoice::kMesh,
    GeoPrim_Qrv3_Msh_Glow::Fill,
    &GeoPrim_Qrv3_Msh_Glow::gStaticData,
    {HookedBlock<kQrv3_Msh_Glow, kGlowBlocks>, HookedBlock<kQrv3_Msh_Glow, kGlowBlocks>},
    MemberSlotsOf(kNames),
    LoadedTexturesOf(kNames, Qrv3_Msh_Glow_FieldSizes),
    kLighting,
};

}  // namespace QelGLMaterials

QelGL::RenderMethod rm_Qrv3_Msh_Glow(QelGLMaterials::Render<QelGLMaterials::kQrv3_Msh_Glow>, Qrv3_Msh_Glow_FieldNames,
                                     Qrv3_Msh_Glow_FieldSizes, "Qrv3_Msh_Glow");
