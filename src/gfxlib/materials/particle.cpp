// The member Particle: textured particle geometry named by model data, unlit: the texture over
// white register colours, fogged by the hardware when fog is on.
#include "gfxlib/materials/members_local.h"
#include "gfxlib/materials/memberunit_local.h"
#include "gfxlib/materials/singledrawblock_local.h"

// Describes one draw method as constant data: a field list, the vertex attributes found in it and
// one draw function, gathered in kParticle. Render is instantiated on that row, and
// ParticleBlock000 passes the same row on to SingleDrawBlock. Names and sizes are parallel arrays,
// so slot 3, Coordinates, is the 12-byte field; only the names end in nullptr.
constexpr const char* Particle_FieldNames[] = {"Parameters", "MVMatrix", "ViewMatrix", "Coordinates", "Normals",
                                               "UV",         "Texture",  "State",      nullptr};
constexpr int32_t Particle_FieldSizes[] = {16, 64, 64, 12, 6, 8, 88, 60};

struct GeoPrim_Particle : QelGLInternal::MaterialStatics<GeoPrim_Particle, 0, 0, 0> {
  static constexpr uint8_t gDefaultPCode[] = {0x04, 0x00, 0x00, 0x00};
};

namespace QelGLMaterials {
namespace {

constexpr auto& kParticleNames = Particle_FieldNames;
// The field sizes follow from these formats: three F32 make 12 bytes, three S16 make 6 and two F32
// make 8. With 14 fraction bits, a stored normal component of 16384 means 1.0.
constexpr MemberAttribute kParticleAttributes[] = {
    FieldArray(GX_VA_POS, SlotOf(kParticleNames, "Coordinates"), 12, GX_POS_XYZ, GX_F32, 0),
    FieldArray(GX_VA_NRM, SlotOf(kParticleNames, "Normals"), 6, GX_NRM_XYZ, GX_S16, 14),
    FieldArray(GX_VA_TEX0, SlotOf(kParticleNames, "UV"), 8, GX_TEX_ST, GX_F32, 0)};
static_assert(AttributesFitFields(kParticleNames, Particle_FieldSizes, kParticleAttributes));
// SlotOf gives -1 for a name that is not in the list. With no index field to choose a block by,
// the row uses BlockChoice::kAlways.
static_assert(SlotOf(kParticleNames, "ComputationIndex") == -1);

// Declared ahead because kParticle stores its address, while its body in turn needs kParticle.
void ParticleBlock000(QelGLInternal::PCodeData& data, QelGLInternal::StaticData& statics);

}  // namespace

const MemberRow kParticle = {
    "Particle",
    Particle_FieldNames,
    Particle_FieldSizes,
    NumFields(kParticleNames),
    kParticleAttributes,
    int(sizeof kParticleAttributes / sizeof kParticleAttributes[0]),
    false,
    0,
    TexCoordsOf(kParticleAttributes),
    VertexMaskOf(kParticleAttributes, false),
    SlotOf(kParticleNames, "ComputationIndex"),
    BlockChoice::kAlways,
    GeoPrim_Particle::Fill,
    &GeoPrim_Particle::gStaticData,
    {ParticleBlock000, nullptr},
    MemberSlotsOf(kParticleNames),
    LoadedTexturesOf(kParticleNames, Particle_FieldSizes),
};

namespace {

void ParticleBlock000(QelGLInternal::PCodeData& data, QelGLInternal::StaticData& statics) {
  SingleDrawBlock(kParticle, data, statics, SingleDrawKind::kParticle);
}

}  // namespace

}  // namespace QelGLMaterials

QelGL::RenderMethod rm_Particle(QelGLMaterials::Render<QelGLMaterials::kParticle>, Particle_FieldNames,
                                Particle_FieldSizes, "Particle");
