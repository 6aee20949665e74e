// The procedural particle system's drawing: render state, quad axes, fog and matrices for the
// whole system, then every live particle made again from the system's seed and written as one
// quad of float positions, RGBA8 colour and 8-bit texture coordinates (7 fraction bits, 128 is
// 1.0). Dead and clipped particles are written as degenerate quads so that each group's vertex
// count stays what its batch announced.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "display/camera.h"
#include "display/drawcontext.h"
#include "gfx/drawconstants_local.h"
#include "gfx/particledef.h"
#include "gfx/procparticle_local.h"
#include "gfx/procparticlesystem.h"
#include "gfxlib/device.h"
#include "gfxlib/geoprimstate.h"
#include "gfxlib/globalmatrices.h"
#include "gfxlib/profile.h"
#include "gfxlib/rendercontextbase.h"
#include "gfxlib/shape.h"
#include "gfxlib/tar.h"
#include "gfxlib/tevstage.h"
#include "platform/gx/gx_mtx.h"

using namespace psmath;

// A particle colour by channel on 0..255 while the writer blends it.
struct ParticleRgba {
  float r, g, b, a;
};

namespace {

qProfileScope& TrailScope() {
  static qProfileScope s_scope("particles - trail");
  return s_scope;
}
qProfileScope& FrameScope() {
  static qProfileScope s_scope("particles - frame");
  return s_scope;
}
qProfileScope& ParticleScope() {
  static qProfileScope s_scope("particles - particle");
  return s_scope;
}

// The field of view at which particles keep their authored fog and fade distances (70 degrees).
constexpr float kLodFieldOfView = 1.2217306f;
// Alphas are authored on 0..128.
constexpr float kAlphaScale = 1.9921875f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kSecondsPerTick = 0.016666668f;
constexpr float kTrailStep = 2.5f;
constexpr float kMinCrossSquared = 0.000001f;
// The fade distance lies just below the clip distance, so the ramp between the two keeps a width
// above zero even when the definition sets no far limit.
const float kFarFadeNone = std::bit_cast<float>(0x7E967699u);  // 1e38
const float kFarClipNone = std::bit_cast<float>(0x7E9676FCu);  // 1.00001e38
// A colour table of this kind splits each texel's index over two tables.
constexpr int kSplitClutId = 0x33;
// A batch's vertex count is 16 bits: a huge group goes out in several batches.
constexpr int kMaxQuadsPerBatch = 0xFFFF / 4;
constexpr uint8_t kTexOne = 128;

// Null when there is no device or no current context; SetFog and Restore both test for it and then
// leave the fog alone.
QelGL::RenderContextExtensionBase* LibraryFog() {
  QelGL::Device* device = QelGL::Device::Get();
  QelGL::RenderContextBase* context = device ? device->GetCurrentContext() : nullptr;
  return context ? context->GetExtension() : nullptr;
}

// Red is the top byte and alpha the lowest: 0xFF804000 gives 255, 128, 64, 0. Pack puts the
// channels back in the same order.
ParticleRgba Unpack(uint32_t c) {
  return {float(c >> 24), float((c >> 16) & 0xFF), float((c >> 8) & 0xFF), float(c & 0xFF)};
}

ParticleRgba LerpColour(const ParticleRgba& a, const ParticleRgba& b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// At most 255, to the nearest integer (halves away from zero), modulo 256.
uint32_t Channel(float v) { return uint32_t(std::lround(std::min(255.0f, v))) & 0xFF; }

uint32_t Pack(float r, float g, float b, float a) {
  return Channel(r) << 24 | Channel(g) << 16 | Channel(b) << 8 | Channel(a);
}

// The offset is measured from the particle's position, so pivot and rotation can be applied before
// the position is added.
struct Corner {
  CVector3 offset;
  uint8_t s, t;
};

// Position, colour, texture coordinate: the order and formats must match the direct attributes
// SetVertexAndChannels declares, or the graphics pipe misreads the rest of the batch.
void WriteVertex(const CVector3& p, uint32_t colour, uint8_t s, uint8_t t) {
  GXPosition3f32(p.x, p.y, p.z);
  GXColor1u32(colour);
  GXTexCoord2u8(s, t);
}

void WriteDegenerateQuad() {
  for (int i = 0; i < 4; ++i) WriteVertex(CVector3(0.0f, 0.0f, 0.0f), 0, 0, 0);
}

// Three noise values in [-1, 1) from a generator seeded with the float's bits.
CVector3 NoiseVector(float seed) {
  ParticleRandom random = ParticleRandom::FromSeed(seed);
  // Separate declarators fix the order of the three draws; as arguments of a single call their
  // order would be unspecified.
  const float x = random.NextRaw(), y = random.NextRaw(), z = random.NextRaw();
  return CVector3(2.0f * x - 3.0f, 2.0f * y - 3.0f, 2.0f * z - 3.0f);
}

}  // namespace

// Everything Render keeps fixed over the system's particles, and the writing of one particle.
class ParticleQuadWriter {
 public:
  // Keeps references to the system, its definition's values and the camera, so all three must
  // outlive the writer.
  ParticleQuadWriter(const CParticleSystem& system, CCamera& camera)
      : m_system(system), m_values(system.GetDefinition().Get()), m_camera(camera) {}

  // The three public calls belong together in this order: DrawPasses reads what SetUp computed,
  // and Restore puts back the fog values SetUp saved.
  void SetUp();
  void DrawPasses();
  void Restore();

 private:
  void SetRenderState() const;
  void SetAxes(const CMatrix& model);
  void SetFog();
  void LoadMatrices(const CMatrix& model);
  void SetVertexAndChannels() const;
  void SetStages();
  void SetConstants();
  void DrawPass(float index);
  void DrawGroup(ParticleRandom& random, unsigned& record, float groupTicks, float emitterTime, float trailOffset,
                 float trailFraction);
  void DrawParticle(ParticleRandom& random, unsigned& record, float a, float u, float fade, const CVector3& emitter,
                    float trailFraction);
  float GroupFade(float u) const;

  const CParticleSystem& m_system;
  const CProcParticleDef::Values& m_values;
  CCamera& m_camera;
  float m_lod = 1.0f;
  CVector3 m_right{1.0f, 0.0f, 0.0f}, m_up{0.0f, 0.0f, 1.0f}, m_facing{0.0f, 1.0f, 0.0f};
  CVector3 m_depthRow{0.0f, 0.0f, 0.0f};
  float m_depthOffset = 0.0f;
  QelGL::Colour m_savedFogColour{0, 0, 0, 0};
  float m_savedFogStart = 0.0f, m_savedFogEnd = 0.0f;
  bool m_fogRangeChanged = false;
  bool m_splitTable = false;
  bool m_stateBased = false;
  int m_delay = 2;
  int m_rate = 1;
  float m_inverseLife = 0.0f;
  float m_time = 0.0f;
  // Entries 0 and 1 bound the colour at birth, 2 and 3 the colour at the end of life; each
  // particle picks its own point between them.
  ParticleRgba m_colours[4] = {};
  float m_alphaStart = 0.0f, m_alphaStartMax = 0.0f, m_alphaEnd = 0.0f;
  float m_spinMin = 0.0f, m_spinMax = 0.0f;
  float m_spinEndTerm = 0.0f;
  int m_frameSpan = 0;
  float m_frameTime = 0.0f;
  float m_farFade = 0.0f, m_farClip = 0.0f;
  float m_endScaleX = 1.0f, m_endScaleY = 1.0f;
};

void ParticleQuadWriter::SetUp() {
  m_stateBased = m_values.stateBased;
  // A narrower view pushes the far distances out in proportion and a wider one leaves them as
  // authored: a horizontal field of 35 degrees gives 2, one of 90 degrees gives 1.
  m_lod = m_camera.m_fovX > 0.0f ? std::max(1.0f, kLodFieldOfView / m_camera.m_fovX) : 1.0f;
  SetRenderState();
  CMatrix model;
  model.GetSlot(0);
  // State-based systems skip the local-to-world matrix and keep slot 0 for their recorded
  // positions. The choice must come before SetAxes and LoadMatrices, which both work from this
  // matrix.
  if (!m_stateBased) model = m_system.GetTMLocalToWorld();
  SetAxes(model);
  SetFog();
  LoadMatrices(model);
  SetVertexAndChannels();
  SetStages();
  PSD::g_pStateObj->Use();
  SetConstants();
}

void ParticleQuadWriter::SetRenderState() const {
  // The common case blends by alpha and tests depth without writing it, so particles do not hide
  // one another. The switch changes only what differs: types 0 and 1 replace the blend, and type 9
  // draws opaque and writes depth.
  QelGL::GeoPrimState& state = *PSD::g_pStateObj;
  state.SetTransparencyMethod(QelGL::TM_ALPHA);
  state.SetAlphaBlendMode(QelGL::ABM_BLEND);
  state.SetDepthTestMethod(QelGL::DTM_LEQUAL);
  state.SetZWritesEnable(false);
  state.SetAlphaTestEnable(true);
  state.SetAlphaCompareValue(m_values.alphaClip);
  state.SetAlphaTestMethod(QelGL::ATM_GREATER);
  state.SetCullEnable(false);
  switch (m_values.renderType) {
    case 0:
      state.SetAlphaBlendMode(QelGL::ABM_ADD);
      break;
    case 1:
      state.SetAlphaBlendMode(QelGL::ABM_SUBTRACT);
      break;
    case 9:
      state.SetZWritesEnable(true);
      state.SetTransparencyMethod(QelGL::TM_OPAQUE);
      state.SetAlphaBlendMode(QelGL::ABM_OFF);
      break;
    default:
      break;
  }
}

void ParticleQuadWriter::SetAxes(const CMatrix& model) {
  // A fixed orientation from three angles in radians, with no regard to the camera. All angles
  // zero give right (1,0,0), up (0,1,0) and facing (0,0,1).
  if (m_values.axisType == AXIS_TYPE_1) {
    const float sa = std::sin(m_values.axis.x), ca = std::cos(m_values.axis.x);
    const float sb = std::sin(m_values.axis.y), cb = std::cos(m_values.axis.y);
    const float sc = std::sin(m_values.axis.z), cc = std::cos(m_values.axis.z);
    m_right = CVector3(sc * sa * sb + cc * cb, -sc * ca, sc * sa * cb - cc * sb);
    m_up = CVector3(sc * cb - cc * sa * sb, cc * ca, -cc * sa * cb - sc * sb);
    m_facing = CVector3(ca * sb, sa, cb * ca);
    return;
  }
  m_camera.GetRightward(m_right);
  m_camera.GetUpward(m_up);
  // The quad's up is locked to the system's axis, and its right is made perpendicular to both that
  // axis and the line to the camera, so it turns about the axis towards the viewer. When the
  // camera looks almost along the axis the cross product vanishes; the camera's rightward vector
  // then stays in use instead of a division by nearly zero.
  if (m_values.axisType == AXIS_TYPE_2) {
    const float* axis = m_system.m_facingAxis;
    const CVector3 facing(axis[0], axis[1], axis[2]);
    const CVector3 across = Cross(facing, Sub(m_camera.GetPosition(), m_system.GetWorldCentre()));
    const float lengthSquared = across.Dot(across);
    m_up = facing;
    if (lengthSquared > kMinCrossSquared) m_right = Scale(across, 1.0f / std::sqrt(lengthSquared));
  } else {
    // The quads are built in the model's space: bring the camera's axes there.
    CMatrix inverse;
    if (inverse.Inverse(model)) {
      m_right = TransformDirection(m_right, inverse);
      m_up = TransformDirection(m_up, inverse);
    }
  }
  // Also the axis DrawParticle rotates the corners about, so it has to follow the final right and
  // up vectors.
  m_facing = Cross(m_up, m_right);
}

void ParticleQuadWriter::SetFog() {
  QelGL::RenderContextExtensionBase* fog = LibraryFog();
  if (!fog) return;
  const int type = m_values.renderType;
  if (type == 0 || type == 1) {
    // Added and subtracted light must fade to nothing, not to the fog's colour.
    fog->GetFogColour(m_savedFogColour);
    fog->SetFogColour(QelGL::Colour{0, 0, 0, m_savedFogColour.a});
  }
  // The old range is saved only when it is about to change, and Restore relies on this flag. Only
  // the end takes the field-of-view factor: a range of 10 to 100 with multiplier 0.5 and factor 2
  // becomes 5 to 100.
  m_fogRangeChanged = m_values.fogMultiplier != 1.0f || m_lod != 1.0f;
  if (m_fogRangeChanged) {
    fog->GetFogStart(m_savedFogStart);
    fog->GetFogEnd(m_savedFogEnd);
    fog->SetFogStart(m_savedFogStart * m_values.fogMultiplier);
    fog->SetFogEnd(m_savedFogEnd * m_values.fogMultiplier * m_lod);
  }
  fog->SetFogEnable(m_system.GetFogEnable());
}

void ParticleQuadWriter::LoadMatrices(const CMatrix& model) {
  using namespace QelGLInternal;
  // Depth along the camera's view direction, for the distance fade.
  CMatrix modelToCamera;
  // Points are row vectors here, so the model matrix comes first and column 1 holds the depth.
  // Keeping just that column and its offset lets DrawParticle find a depth with one dot product.
  modelToCamera.Multiply(model, m_camera.GetTMWorldToCamera());
  m_depthRow = CVector3(modelToCamera.m[0][1], modelToCamera.m[1][1], modelToCamera.m[2][1]);
  m_depthOffset = modelToCamera.m[3][1];

  std::memcpy(gGlobalModelMatrix, model.m, sizeof gGlobalModelMatrix);
  PSMTX44Concat(model.m, gGlobalViewMatrix, gGlobalModelViewMatrix);
  PSMTX44Concat(model.m, gGlobalViewProjectionMatrix, gGlobalModelViewProjectionMatrix);
  Mtx position;
  // The hardware takes a 3x4 matrix for column vectors, hence the swapped indices: the translation
  // in row 3 of the source lands in the last column.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) position[r][c] = gGlobalModelViewMatrix[c][r];
  GXLoadPosMtxImm(position, GX_PNMTX0);
  GXSetCurrentMtx(GX_PNMTX0);
}

void ParticleQuadWriter::SetVertexAndChannels() const {
  using QelGL::GeoPrimStateExtension;
  GXSetNumChans(1);
  // Lighting is off and the material colour comes from the vertex, so the colour written for each
  // particle reaches the stages unchanged.
  GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_CLAMP, GX_AF_NONE);
  GXSetChanAmbColor(GX_COLOR0A0, kOpaqueWhite);
  QelGL::TevStage::SetPS2StyleOverBright(true, false);
  GeoPrimStateExtension::SetCurrentVertex(
      GeoPrimStateExtension::kPositionBit | GeoPrimStateExtension::kColour0Bit | GeoPrimStateExtension::kTexture0Bit,
      GX_DIRECT);
  GeoPrimStateExtension::SetAttributeFormat(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GeoPrimStateExtension::SetAttributeFormat(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  GeoPrimStateExtension::SetAttributeFormat(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_U8, 7);
  QelGL::TARExtension::SetNumTexGens(1);
  QelGL::TARExtension::SetTexCoordGen(0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, false, GX_PTIDENTITY);
  QelGL::TARExtension::Use(m_system.GetDefinition().GetTexture(), GX_TEXMAP0, 0);
}

void ParticleQuadWriter::SetStages() {
  using QelGL::TevStage;
  // Used without a null test: Render has already turned away a definition that has no texture.
  QelGL::TAR* texture = m_system.GetDefinition().GetTexture();
  const SHAPE* clut = SHAPE_clut(static_cast<const SHAPE*>(texture->GetShape()));
  const int type = m_values.renderType;
  const bool keyed = type == 7 || type == 8;
  m_splitTable = clut && clut->id == kSplitClutId && !keyed;
  TevStage::ResetToDefault();
  unsigned stages = 1;
  if (m_splitTable) {
    // The two halves of the index pick red, then green and blue, from their own tables.
    GXSetTevSwapModeTable(GX_TEV_SWAP1, GX_CH_RED, GX_CH_GREEN, GX_CH_GREEN, GX_CH_ALPHA);
    GXSetTevSwapModeTable(GX_TEV_SWAP2, GX_CH_GREEN, GX_CH_ALPHA, GX_CH_RED, GX_CH_GREEN);
    GXSetTevKColor(GX_KCOLOR0, GXColor{255, 0, 0, 255});
    GXSetTevKColor(GX_KCOLOR1, GXColor{0, 255, 255, 0});
    QelGL::TARExtension::Use(texture, GX_TEXMAP1, 1);
    // Multiplying by the constant (255, 0, 0) keeps only red from this lookup; the second stage
    // keeps green and blue and adds the red to them. Alpha is taken from this lookup alone and
    // handed on by the second stage.
    TevStage first;
    first.SetTextureMapAndUVs(GX_TEXMAP0, GX_TEXCOORD0);
    first.SetSwapMode(GX_TEV_SWAP0, GX_TEV_SWAP1);
    first.SetKColourSel(GX_TEV_KCSEL_K0);
    first.SetColourIn(GX_CC_ZERO, GX_CC_TEXC, GX_CC_KONST, GX_CC_ZERO);
    first.SetAlphaIn(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA);
    first.Use(0);
    TevStage second;
    second.SetTextureMapAndUVs(GX_TEXMAP1, GX_TEXCOORD0);
    second.SetSwapMode(GX_TEV_SWAP0, GX_TEV_SWAP2);
    second.SetKColourSel(GX_TEV_KCSEL_K1);
    second.SetColourIn(GX_CC_ZERO, GX_CC_TEXC, GX_CC_KONST, GX_CC_CPREV);
    second.SetAlphaIn(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
    second.Use(1);
    // The vertex colour and alpha come in only here, once the whole texel has been put together;
    // applied earlier, they would tint only part of it.
    TevStage third;
    third.SetTextureMapAndUVs(GX_TEXMAP_NULL, GX_TEXCOORD_NULL);
    third.SetColourIn(GX_CC_ZERO, GX_CC_CPREV, GX_CC_RASC, GX_CC_ZERO);
    third.SetAlphaIn(GX_CA_ZERO, GX_CA_APREV, GX_CA_RASA, GX_CA_ZERO);
    third.Use(2);
    stages = 3;
  } else {
    TevStage stage;
    if (keyed) {
      if (clut && clut->id == kSplitClutId)
        GXSetTevSwapModeTable(GX_TEV_SWAP1, GX_CH_ALPHA, GX_CH_ALPHA, GX_CH_ALPHA, GX_CH_ALPHA);
      stage.SetSwapMode(GX_TEV_SWAP1, GX_TEV_SWAP1);
    }
    stage.Use(0);
  }
  if (type == 1) {
    // Subtracted light scales by its own alpha first.
    bool colours = false, alpha = false;
    TevStage::GetPS2StyleOverBright(colours, alpha);
    // Takes the next free stage, 1 after the plain path or 3 after the split table, and multiplies
    // the colour so far by the alpha so far. The result is halved when over-bright colours are on,
    // a setting read back from what SetVertexAndChannels chose.
    TevStage premultiply;
    premultiply.SetTextureMapAndUVs(GX_TEXMAP_NULL, GX_TEXCOORD_NULL);
    premultiply.SetColourIn(GX_CC_ZERO, GX_CC_CPREV, GX_CC_APREV, GX_CC_ZERO);
    premultiply.SetColourOp(GX_TEV_ADD, GX_TB_ZERO, colours ? GX_CS_DIVIDE_2 : GX_CS_SCALE_1, true, GX_TEVPREV);
    premultiply.SetAlphaIn(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
    premultiply.Use(stages);
    ++stages;
  }
  TevStage::SetNumActiveStages(uint8_t(stages));
  TevStage::SetHardware();
}

void ParticleQuadWriter::SetConstants() {
  const CParticleSystem& s = m_system;
  m_delay = s.GetEmissionDelay();
  m_rate = s.GetEmissionRate();
  const float life = s.GetParticleLifetime();
  // A lifetime of 0 or less gives 0 rather than a division by zero; the life fraction then stays
  // at 0 however old the group gets.
  m_inverseLife = life > 0.0f ? 1.0f / (life * CParticleSystem::kTicksPerSecond) : 0.0f;
  m_time = s.DrawingTime();
  uint32_t colours[4];
  s.GetParticleColor(colours);
  for (int i = 0; i < 4; ++i) m_colours[i] = Unpack(colours[i]);
  s.GetParticleAlpha(m_alphaStart, m_alphaStartMax, m_alphaEnd);
  // The full authored alpha of 128 becomes 255, the scale of the unpacked colour channels.
  m_alphaStart *= kAlphaScale, m_alphaStartMax *= kAlphaScale, m_alphaEnd *= kAlphaScale;
  s.GetParticleRotation(m_spinMin, m_spinMax);
  // Spin arrives in turns per second and is used in radians per second: 0.5 becomes pi.
  m_spinMin *= kTwoPi, m_spinMax *= kTwoPi;
  // Half the relative change of spin per second, ready for the squared term of the angle. With end
  // ratio 0 and a life of 2 seconds it is -0.25, so at 2 seconds the angle is spin * 2 - spin *
  // 0.25 * 4 = spin, and the turning has just come to rest.
  m_spinEndTerm = life > 0.0f ? (m_values.spinEndRatio - 1.0f) / life * 0.5f : 0.0f;
  const int uvType = m_values.indexUVType;
  // The width of the random offset to the starting frame: a 4 by 4 sheet gives 15. With other
  // types it is 0 and all particles show the same frame.
  m_frameSpan = uvType == 2 || uvType == 3 ? m_values.horizCount * m_values.vertCount - 1 : 0;
  m_frameTime = (s.m_uvClock - s.m_uvBase) / m_values.uvAnimRate;
  m_farFade = m_values.farFade != 0.0f ? m_values.farFade * m_lod : kFarFadeNone;
  m_farClip = m_values.farClip != 0.0f ? m_values.farClip * m_lod : kFarClipNone;
  // Only the two end scales are wanted from this call; the sizes go unused, since DrawParticle
  // reads the size limits from the definition.
  CVector3 sizeMin, sizeMax;
  s.GetDefinition().GetParticleSize(sizeMin, sizeMax, m_endScaleX, m_endScaleY);
}

// Draws the trail from its far end towards the head, so that later passes blend over earlier ones.
// A length of 8 gives passes at 7, 4.5 and 2; a length of 0 gives a single pass at 0.
void ParticleQuadWriter::DrawPasses() {
  const int length = m_values.trailLength;
  for (float index = length > 0 ? float(length - 1) : 0.0f; index >= 0.0f; index -= kTrailStep) {
    qProfileEnter(TrailScope());
    DrawPass(index);
    qProfileLeave();
  }
}

void ParticleQuadWriter::DrawPass(float index) {
  const CParticleSystem& s = m_system;
  const int length = m_values.trailLength;
  const float trailOffset = length > 0 ? index * m_values.trailSpace * kSecondsPerTick : 0.0f;
  const float trailFraction = length > 0 ? index / float(length) : 0.0f;
  // Each pass starts again from the same seed and the same oldest record, so it remakes the very
  // same particles, only further back along their paths.
  ParticleRandom random = ParticleRandom::FromSeed(s.m_seed);
  unsigned record = s.m_stateOldest;
  const float first = s.GetFirstGroupTick();
  int k = 0;
  // One turn for each emission still alive, oldest first. With a first tick of 30, a delay of 10
  // and a time of 55 the groups are those of ticks 30, 40 and 50. The loop ends only if the delay
  // is above 0.
  for (int tick = int(first + 0.5f); float(tick) <= m_time; tick += m_delay, ++k) {
    qProfileEnter(FrameScope());
    // The age comes from the unrounded first tick, so motion stays smooth between whole ticks.
    const float groupTicks = s.GetAge() - first - float(k * m_delay);
    DrawGroup(random, record, groupTicks, float(tick) * kSecondsPerTick + trailOffset, trailOffset, trailFraction);
    qProfileLeave();
  }
}

float ParticleQuadWriter::GroupFade(float u) const {
  if (!(m_system.GetFlags() & CParticleSystem::kFading)) return 1.0f;
  // The fade rises from 0 at birth and stays at 1 between the two stops. In the last branch u - 1
  // is negative until the life ends, so the fade-out factor has to be negative to give a positive
  // fade; it reaches 0 at u = 1.
  if (u < m_values.fadeInStop) return u * m_system.m_fadeInFactor;
  if (u <= m_values.fadeOutStart) return 1.0f;
  return (u - 1.0f) * m_system.m_fadeOutFactor;
}

void ParticleQuadWriter::DrawGroup(ParticleRandom& random, unsigned& record, float groupTicks, float emitterTime,
                                   float trailOffset, float trailFraction) {
  // The trail offset shifts the time used for motion but not the life fraction. The return below
  // takes no random draws and no records for the group; that does not upset later groups, because
  // they are younger and return as well.
  const float a = groupTicks * kSecondsPerTick - trailOffset;
  const float u = groupTicks * m_inverseLife;
  // A trail pass reaches back past the group's birth: it has nothing to show yet.
  if (m_values.trailLength > 0 && a < 0.0f) return;
  const CVector3 emitter = Scale(m_system.GetSystemInitialVelocity(), emitterTime);
  const float fade = GroupFade(u);
  qProfileEnter(ParticleScope());
  // A rate of 20000 goes out as 16383 quads and then 3617. Each batch must receive exactly the
  // vertices it announces, which is why DrawParticle writes four on every path.
  for (int done = 0; done < m_rate;) {
    const int quads = std::min(m_rate - done, kMaxQuadsPerBatch);
    GXBegin(GX_QUADS, GX_VTXFMT0, u16(quads * 4));
    for (int i = 0; i < quads; ++i) DrawParticle(random, record, a, u, fade, emitter, trailFraction);
    GXEnd();
    done += quads;
  }
  qProfileLeave();
}

void ParticleQuadWriter::DrawParticle(ParticleRandom& random, unsigned& record, float a, float u, float fade,
                                      const CVector3& emitter, float trailFraction) {
  const CParticleSystem& sys = m_system;
  const CProcParticleDef::Values& v = m_values;
  const uint32_t flags = sys.GetFlags();
  // All twelve draws, or six for a state-based particle, are made before any early exit. The
  // generator runs on from particle to particle, so a draw skipped or added for one would change
  // all that follow.
  const float r1 = random.Next(), r2 = random.Next(), r3 = random.Next();
  CVector3 p, vel;
  if (m_stateBased) {
    const CParticleSystem::StateRecord* states = sys.m_pStates;
    if (states && sys.m_stateCapacity > 0) {
      p = states[record].position;
      vel = states[record].velocity;
      // The records form a ring that starts at the oldest, so the index wraps at the capacity. It
      // must advance for hidden particles too, to stay in step with the random draws.
      record = (record + 1) % sys.m_stateCapacity;
    } else {
      p = vel = CVector3(0.0f, 0.0f, 0.0f);
    }
  } else {
    const float r4 = random.Next(), r5 = random.Next(), r6 = random.Next();
    const float r7 = random.Next(), r8 = random.Next(), r9 = random.Next();
    p = Lerp3(v.locMin, v.locMax, r4, r5, r6);
    vel = Lerp3(v.velMin, v.velMax, r7, r8, r9);
  }
  const float r10 = random.Next(), r11 = random.Next(), r12 = random.Next();

  // Scales this particle's life: with a minimum ratio of 0.5 and a draw of 0.5 it is 0.75, so s
  // reaches 1 when the group is at 0.75 of its life. With a trail, s follows the place along the
  // trail instead of the age, and colour and size change along its length.
  const float lifeFactor = v.partLifetimeMinRatio + (1.0f - v.partLifetimeMinRatio) * r1;
  const float s = (v.trailLength > 0 ? trailFraction : u) / lifeFactor;
  ParticleRgba start = LerpColour(m_colours[0], m_colours[1], r2);
  // The alpha byte of the packed colours is replaced by the separately authored range, using the
  // same draw as the colour.
  start.a = m_alphaStart + (m_alphaStartMax - m_alphaStart) * r2;
  ParticleRgba end = LerpColour(m_colours[2], m_colours[3], r3);
  end.a = m_alphaEnd;
  ParticleRgba colour = LerpColour(start, end, s);
  float alpha = colour.a * fade;

  // Width and height share one draw, so a particle's proportions go together with its size.
  const float width0 = v.sizeMinWidth + (v.sizeMaxWidth - v.sizeMinWidth) * r10;
  const float height0 = v.sizeMinHeight + (v.sizeMaxHeight - v.sizeMinHeight) * r10;
  const float rotationOffset = v.rotOffsetMin + (v.rotOffsetMax - v.rotOffsetMin) * r11;
  const float spin = m_spinMin + (m_spinMax - m_spinMin) * r12;
  float angle = 0.0f;
  if (flags & CParticleSystem::kRotating) {
    angle = a * (spin * m_spinEndTerm * a + spin) + rotationOffset;
    if (v.axisType != AXIS_TYPE_0) angle = -angle;
  }
  if (alpha <= 0.0f || s >= 1.0f) {
    WriteDegenerateQuad();
    return;
  }

  if (v.trailLength > 0 && (v.noiseAmplitude > 0.0f || v.noiseAmplitudeOverLife > 0.0f)) {
    // Blends between two noise vectors that belong to whole steps of a * frequency. Neighbouring
    // steps share a seed, so the path has no jumps. At frequency 4 and a = 0.3 the step is 1 and b
    // is about 0.9, so the point is still mostly at the earlier vector.
    const float amplitude = v.noiseAmplitude + v.noiseAmplitudeOverLife * s;
    const float frequency = v.noiseFreq;
    const int m = int(a * frequency);
    const CVector3 from = NoiseVector(r11 * float(m));
    const CVector3 to = NoiseVector(r11 * float(m + 1));
    const float b = (1.0f - std::cos((float(m + 1) / frequency - a) * frequency * kPi)) * 0.5f;
    p = Add(p, Scale(Add(Scale(to, 1.0f - b), Scale(from, b)), amplitude));
  }

  // Position is a polynomial in the age, so nothing is carried over from frame to frame. No halves
  // or sixths are applied here; the constant factors come in with the terms. The emitter's travel
  // is added last and is the same for the whole group.
  const float a2 = a * a, a3 = a2 * a;
  CVector3 x = Add(p, Scale(vel, a));
  x = Add(x, Scale(Mul(sys.m_velocityRatioTerm, vel), a2));
  x = Add(x, Scale(sys.GetParticleAcceleration(), a2));
  x = Add(x, Scale(sys.m_accelerationTerm, a3));
  x = Add(x, emitter);

  if (flags & CParticleSystem::kDistanceFaded) {
    const float z = x.Dot(m_depthRow) + m_depthOffset;
    // Clipping comes before the ramps and keeps their divisors above zero: a ramp is entered only
    // with z strictly between its clip and fade distances. With near clip 1 and near fade 3, a
    // depth of 2 halves the alpha.
    if (z <= v.nearClip || z >= m_farClip) {
      WriteDegenerateQuad();
      return;
    }
    if (z < v.nearFade) alpha *= (z - v.nearClip) / (v.nearFade - v.nearClip);
    if (z > m_farFade) alpha *= (m_farClip - z) / (m_farClip - m_farFade);
  }
  if (flags & CParticleSystem::kHeightFaded) {
    // Height is the z of the space the quad is built in, before the model matrix is applied.
    const float h = x.z;
    if (h <= v.heightMinClip || h >= v.heightMaxClip) {
      WriteDegenerateQuad();
      return;
    }
    if (h < v.heightMinFade) alpha *= (h - v.heightMinClip) / (v.heightMinFade - v.heightMinClip);
    if (h > v.heightMaxFade) alpha *= (v.heightMaxClip - h) / (v.heightMaxClip - v.heightMaxFade);
  }

  // Grows linearly from 1 at birth to the end scale: an end scale of 3 gives 2 halfway. The result
  // is a half extent, since the corners lie at plus and minus r and up.
  const float width = ((m_endScaleX - 1.0f) * s + 1.0f) * width0;
  const float height = ((m_endScaleY - 1.0f) * s + 1.0f) * height0;
  const CVector3 r = Scale(m_right, width), up = Scale(m_up, height);
  Corner corners[4] = {{Sub(up, r), 0, 0},
                       {Add(up, r), kTexOne, 0},
                       {Sub(r, up), kTexOne, kTexOne},
                       {Scale(Add(r, up), -1.0f), 0, kTexOne}};
  if (flags & CParticleSystem::kFrameAnimated) {
    const int columns = v.horizCount, rows = v.vertCount;
    // Frames past the last wrap to the first, as the repeating texture would show them.
    int frame = int(float(m_frameSpan) * r11 + m_frameTime) % (columns * rows);
    if (frame < 0) frame = 0;
    // On a sheet of 4 columns and 2 rows, frame 5 is column 1, row 1, and covers s 32 to 64 and t
    // 64 to 128.
    const int column = frame % columns, row = frame / columns;
    const auto s0 = uint8_t(column * kTexOne / columns), s1 = uint8_t((column + 1) * kTexOne / columns);
    const auto t0 = uint8_t(row * kTexOne / rows), t1 = uint8_t((row + 1) * kTexOne / rows);
    corners[0].s = s0, corners[0].t = t0;
    corners[1].s = s1, corners[1].t = t0;
    corners[2].s = s1, corners[2].t = t1;
    corners[3].s = s0, corners[3].t = t1;
  }
  // The pivot shifts the corners before the rotation, so the quad swings about the particle's
  // position instead of its own centre.
  if (flags & CParticleSystem::kPivoted) {
    const CVector3 pivot = Sub(Scale(r, v.pivotOffsetX), Scale(up, v.pivotOffsetY));
    for (Corner& c : corners) c.offset = Add(c.offset, pivot);
  }
  if (flags & CParticleSystem::kRotating) {
    CMatrix turn;
    turn.BuildRot(m_facing, angle);
    for (Corner& c : corners) c.offset = TransformDirection(c.offset, turn);
  }
  // Takes the alpha that carries the group, distance and height fades; colour.a is the value
  // before them.
  const uint32_t packed = Pack(colour.r, colour.g, colour.b, alpha);
  for (const Corner& c : corners) WriteVertex(Add(c.offset, x), packed, c.s, c.t);
}

void ParticleQuadWriter::Restore() {
  if (QelGL::RenderContextExtensionBase* fog = LibraryFog()) {
    // The same conditions as in SetFog, so only values that were really saved are written back.
    if (m_values.renderType == 0 || m_values.renderType == 1) fog->SetFogColour(m_savedFogColour);
    if (m_fogRangeChanged) {
      fog->SetFogStart(m_savedFogStart);
      fog->SetFogEnd(m_savedFogEnd);
    }
  }
  if (m_splitTable) {
    GXSetTevSwapModeTable(GX_TEV_SWAP1, GX_CH_RED, GX_CH_RED, GX_CH_RED, GX_CH_ALPHA);
    GXSetTevSwapModeTable(GX_TEV_SWAP2, GX_CH_GREEN, GX_CH_GREEN, GX_CH_GREEN, GX_CH_ALPHA);
  }
  // The next drawer sets its own vertex descriptor and render state.
  QelGL::GeoPrimStateExtension::gVertexDataType = 0;
  QelGL::GeoPrimStateExtension::gVertexFormat = 0;
  QelGL::GeoPrimStateExtension::gStateInitialized = false;
}

void CParticleSystem::Render(CDrawContext& context) {
  CCamera* camera = context.GetCamera();
  // Without the shared state (the class was never started), a camera or a texture there is
  // nothing to draw with.
  if (!PSD::g_pStateObj || !camera || !m_pDefinition->GetTexture()) return;
  ParticleQuadWriter writer(*this, *camera);
  writer.SetUp();
  writer.DrawPasses();
  writer.Restore();
}
