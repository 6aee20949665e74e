// The member Qrv3_Msh_Refractive_Falloff: a refracting surface whose refraction falls off towards its silhouette.
#include "gfxlib/materials/members_local.h"
#include "gfxlib/materials/memberunit_local.h"
#include "gfxlib/materials/meshblocks_local.h"

// Builds a second refracting mesh material with the same field layout, vertex formats, lighting
// choice and block list as Qrv3_Msh_Refractive, under its own name and with its own objects. The
// name and size tables come first, since the attribute slots, the lighting row and the
// compile-time checks are worked out from them. The results meet in kQrv3_Msh_Refractive_Falloff,
// which Render takes as its template argument to give the function held by the render method at
// the end.
constexpr const char* Qrv3_Msh_Refractive_Falloff_FieldNames[] = {"Parameters",
                                                                  "MVMatrix",
                                                                  "ViewMatrix",
                                                                  "LightSources",
                                                                  "Coordinates",
                                                                  "Colours",
                                                                  "Normals",
                                                                  "UV",
                                                                  "State",
                                                                  "RefractiveTexture",
                                                                  "ProjTextureMatrix",
                                                                  "RefractiveParams",
                                                                  "RefractiveIndexParams",
                                                                  "RenderFlags",
                                                                  "ComputationIndex",
                                                                  "GeomName_MatAnim0",
                                                                  nullptr};
// The first row of numbers ends with UV, index 7, so the second starts with State at index 8. The
// 88 after it belongs to RefractiveTexture.
constexpr int32_t Qrv3_Msh_Refractive_Falloff_FieldSizes[] = {16, 64, 64, 112, 6,  4,  3, 4,
                                                              60, 88, 64, 16,  16, 16, 4, 64};

// Hands its own type to the base, so this member gets an instantiation of MaterialStatics apart
// from that of the plain refractive one, although the three numbers are equal.
struct GeoPrim_Qrv3_Msh_Refractive_Falloff
    : QelGLInternal::MaterialStatics<GeoPrim_Qrv3_Msh_Refractive_Falloff, 3, 0, 0> {
  // Holds the same bytes as the table of GeoPrim_Qrv3_Msh_Refractive, but as a separate copy: an
  // edit to one does not reach the other.
  static constexpr uint8_t gDefaultPCode[] = {0x03, 0x01, 0x40, 0x02, 0x40, 0x09, 0x58, 0xFF, 0xFF, 0x00, 0x00};
};

namespace QelGLMaterials {
namespace {

// The reference keeps the array type and with it the length; a plain auto would decay to a pointer
// and lose the number of names.
constexpr auto& kQrv3_Msh_Refractive_FalloffNames = Qrv3_Msh_Refractive_Falloff_FieldNames;
// Normals are three signed bytes with 6 fraction bits, so 64 means 1.0 and the range runs from -2
// to just under 2. A seventh fraction bit would put 1.0 out of reach, as 127 / 128 falls short of
// it.
constexpr MemberAttribute kQrv3_Msh_Refractive_FalloffAttributes[] = {
    FieldArray(GX_VA_POS, SlotOf(kQrv3_Msh_Refractive_FalloffNames, "Coordinates"), 6, GX_POS_XYZ, GX_S16, 8),
    FieldArray(GX_VA_CLR0, SlotOf(kQrv3_Msh_Refractive_FalloffNames, "Colours"), 4, GX_CLR_RGBA, GX_RGBA8, 0),
    FieldArray(GX_VA_NRM, SlotOf(kQrv3_Msh_Refractive_FalloffNames, "Normals"), 3, GX_NRM_XYZ, GX_S8, 6),
    FieldArray(GX_VA_TEX0, SlotOf(kQrv3_Msh_Refractive_FalloffNames, "UV"), 4, GX_TEX_ST, GX_S16, 10)};
static_assert(AttributesFitFields(kQrv3_Msh_Refractive_FalloffNames, Qrv3_Msh_Refractive_Falloff_FieldSizes,
                                  kQrv3_Msh_Refractive_FalloffAttributes));
static_assert(SlotOf(kQrv3_Msh_Refractive_FalloffNames, "ComputationIndex") == 14);
constexpr MeshLightingRow kQrv3_Msh_Refractive_FalloffLighting =
    MeshLightingOf(MeshLighting::kNormalMatrix, LightingTime::kEveryDraw, 0, kQrv3_Msh_Refractive_FalloffNames);
static_assert(HasLightingFields(kQrv3_Msh_Refractive_FalloffLighting));

}  // namespace

// The row is named inside its own initialiser, which works because HookedBlock is bound to the
// object and not to its contents. kRefractiveBlocks also serves Qrv3_Msh_Refractive, so a change
// to that list affects both members.
const MemberRow kQrv3_Msh_Refractive_Falloff = {
    "Qrv3_Msh_Refractive_Falloff",
    Qrv3_Msh_Refractive_Falloff_FieldNames,
    Qrv3_Msh_Refractive_Falloff_FieldSizes,
    NumFields(kQrv3_Msh_Refractive_FalloffNames),
    kQrv3_Msh_Refractive_FalloffAttributes,
    int(sizeof kQrv3_Msh_Refractive_FalloffAttributes / sizeof kQrv3_Msh_Refractive_FalloffAttributes[0]),
    false,
    1,
    TexCoordsOf(kQrv3_Msh_Refractive_FalloffAttributes),
    VertexMaskOf(kQrv3_Msh_Refractive_FalloffAttributes, false),
    SlotOf(kQrv3_Msh_Refractive_FalloffNames, "ComputationIndex"),
    BlockChoice::kMesh,
    GeoPrim_Qrv3_Msh_Refractive_Falloff::Fill,
    &GeoPrim_Qrv3_Msh_Refractive_Falloff::gStaticData,
    {HookedBlock<kQrv3_Msh_Refractive_Falloff, kRefractiveBlocks>,
     HookedBlock<kQrv3_Msh_Refractive_Falloff, kRefractiveBlocks>},
    MemberSlotsOf(kQrv3_Msh_Refractive_FalloffNames),
    LoadedTexturesOf(kQrv3_Msh_Refractive_FalloffNames, Qrv3_Msh_Refractive_Falloff_FieldSizes),
    kQrv3_Msh_Refractive_FalloffLighting,
};

}  // namespace QelGLMaterials

QelGL::RenderMethod rm_Qrv3_Msh_Refractive_Falloff(QelGLMaterials::Render<QelGLMaterials::kQrv3_Msh_Refractive_Falloff>,
                                                   Qrv3_Msh_Refractive_Falloff_FieldNames,
                                                   Qrv3_Msh_Refractive_Falloff_FieldSizes,
                                                   "Qrv3_Msh_Refractive_Falloff");
