/*
 * Turns the authored values of particle effects into limited, mutually consistent ones, and builds
 * the texture or mesh they are drawn with. Where two bounds form a range, setting one pushes the
 * other along if they would cross, so the later call wins. Setters that derive one value from
 * another also keep their raw arguments in m_authored, so a caller can repeat the call with one
 * argument changed. Initialize works from what SetTexture or SetMesh stored, so those calls have
 * to come first.
 */
#include "gfx/particledef.h"

#include <new>

#include "display/alloclabel.h"
#include "gfx/archiveimage.h"
#include "gfx/drawconstants_local.h"
#include "gfxlib/tar.h"
#include "staticmesh/staticmesh.h"

namespace {

// The smallest step above 1: a fade edge that would meet its clip edge moves just past it, so
// the fade band is never empty.
const float kJustAbove = std::bit_cast<float>(0x3F800008u);  // 1.0000009537

// v within [lo, hi]; NaN gives lo.
float Clamp(float v, float lo, float hi) { return v >= lo ? (v <= hi ? v : hi) : lo; }
int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
// v when above the floor, else the floor (NaN included).
float AtLeast(float v, float floor) { return v > floor ? v : floor; }

// Setting a minimum raises the maximum to it; setting a maximum lowers the minimum to it.
template <class T>
void RaiseMax(const T& min, T& max) {
  if (max < min) max = min;
}
template <class T>
void LowerMin(T& min, const T& max) {
  if (min > max) min = max;
}
// Overload resolution prefers this non-template to the template for vectors, so each axis is
// ordered on its own: a minimum of (5, 0, 0) against a maximum of (2, 3, 1) raises only x, giving
// (5, 3, 1).
void RaiseMax(const CVector3& min, CVector3& max) {
  RaiseMax(min.x, max.x);
  RaiseMax(min.y, max.y);
  RaiseMax(min.z, max.z);
}
void LowerMin(CVector3& min, const CVector3& max) {
  LowerMin(min.x, max.x);
  LowerMin(min.y, max.y);
  LowerMin(min.z, max.z);
}
// Sets one bound of a colour range channel by channel; the other bound moves where it would cross.
void SetColorMin(int32_t (&min)[3], int32_t (&max)[3], int r, int g, int b) {
  const int rgb[3] = {r, g, b};
  for (int i = 0; i < 3; ++i) {
    min[i] = rgb[i];
    RaiseMax(min[i], max[i]);
  }
}
void SetColorMax(int32_t (&min)[3], int32_t (&max)[3], int r, int g, int b) {
  const int rgb[3] = {r, g, b};
  for (int i = 0; i < 3; ++i) {
    max[i] = rgb[i];
    LowerMin(min[i], max[i]);
  }
}

// The fade edge when it lies past the clip edge, else just past the clip edge (or `atZero`
// when the clip edge is 0).
float FadePast(float fade, float clip, float atZero) {
  // A fade of 5 against a clip of 10 becomes about 10.00001. Scaling cannot move a clip edge of 0,
  // which is why the caller supplies a replacement for that case. A NaN fade fails the comparison
  // and is replaced too.
  if (fade > clip) return fade;
  return clip == 0.0f ? atZero : clip * kJustAbove;
}

// A variance never exceeds its value.
void CutTo(float& variance, float value) {
  if (variance > value) variance = value;
}

}  // namespace

// ---- Procedural definitions.

CProcParticleDef::CProcParticleDef() = default;
// The destructor and the moves are defined here because the unique_ptr needs the complete TAR type
// to delete a texture, and the header only forward-declares it.
CProcParticleDef::~CProcParticleDef() = default;
CProcParticleDef::CProcParticleDef(CProcParticleDef&&) noexcept = default;
CProcParticleDef& CProcParticleDef::operator=(CProcParticleDef&&) noexcept = default;

bool CProcParticleDef::Initialize() {
  // The stored pointer serves only as a presence test; the image itself is looked up by asset id.
  // Both early returns leave m_pTexture untouched, so a texture built by an earlier call stays and
  // IsValid still reports it.
  if (!m_pTextureData) return false;
  display::ScopedAllocLabel label("ParticleDefInit");
  const SHAPE* image = GCRenderUtil::AssetImage(m_values.textureAssetId, 0);
  if (!image) return false;
  m_pTexture.reset(new QelGL::TAR(image));
  m_pTexture->SetClampMode(QelGL::CM_CLAMP);
  return true;
}

void CProcParticleDef::GetParticleSize(CVector3& min, CVector3& max, float& endScaleX, float& endScaleY) const {
  min = CVector3(m_values.sizeMinWidth, m_values.sizeMinHeight, 0.0f);
  max = CVector3(m_values.sizeMaxWidth, m_values.sizeMaxHeight, 0.0f);
  endScaleX = m_values.endScaleX;
  endScaleY = m_values.endScaleY != 0.0f ? m_values.endScaleY : m_values.endScaleX;
}

// Only records the asset. A texture already built stays in use until Initialize runs again.
void CProcParticleDef::SetTexture(uint32_t assetId, const void* data) {
  m_values.textureAssetId = assetId;
  m_pTextureData = data;
}

void CProcParticleDef::SetRenderType(int type) {
  // Out-of-range types wrap round instead of stopping at the nearest end: -1 gives 9 and 10 gives
  // 0.
  if (type < 0) type = 9;
  if (type > 9) type = 0;
  // 4 to 6 are 0 to 2 drawn after the other systems of their bin.
  if (type >= 4 && type <= 6) {
    // Type 5 is stored as type 1 with bin order 1, overwriting an earlier SetBinOrder. The other
    // types leave the bin order alone, so going from 5 to 1 keeps it at 1.
    type -= 4;
    m_values.binOrder = 1;
  }
  m_values.renderType = type;
}

void CProcParticleDef::SetBinOrder(int order) {
  // Wraps like the render type: -1 gives 2 and 3 gives 0.
  if (order < 0) order = 2;
  if (order > 2) order = 0;
  m_values.binOrder = order;
}

void CProcParticleDef::SetAlpha(int start, int startMax, int end) {
  m_values.alphaStart = start < 0 ? 0 : start;
  // The upper start bound is compared with the already limited start, so (64, 10, 200) stores 64,
  // 64 and 200. The end alpha is independent of both, and no upper limit is applied.
  m_values.alphaStartMax = startMax < m_values.alphaStart ? m_values.alphaStart : startMax;
  m_values.alphaEnd = end < 0 ? 0 : end;
}

// The plain colour is the lower bound and the Max colour the upper. A start of (200, 0, 0) against
// a maximum of (100, 50, 50) moves that maximum to (200, 50, 50).
void CProcParticleDef::SetColorStart(int r, int g, int b) {
  SetColorMin(m_values.colorStart, m_values.colorStartMax, r, g, b);
}
void CProcParticleDef::SetColorStartMax(int r, int g, int b) {
  SetColorMax(m_values.colorStart, m_values.colorStartMax, r, g, b);
}
void CProcParticleDef::SetColorEnd(int r, int g, int b) {
  SetColorMin(m_values.colorEnd, m_values.colorEndMax, r, g, b);
}
void CProcParticleDef::SetColorEndMax(int r, int g, int b) {
  SetColorMax(m_values.colorEnd, m_values.colorEndMax, r, g, b);
}

void CProcParticleDef::SetEmitDelay(int delay) { m_values.emitDelay = delay < 1 ? 1 : delay; }
void CProcParticleDef::SetEmitRate(int rate) { m_values.emitRate = rate < 1 ? 1 : rate; }

void CProcParticleDef::SetPartLifetime(float life, float minRatio) {
  // Life and ratio both stay strictly above 0: zero, negative and NaN arguments take the small
  // substitute instead.
  m_values.partLifetime = life > 0.0f ? life : 0.0001f;
  m_values.partLifetimeMinRatio = minRatio > 0.0f ? (minRatio > 1.0f ? 1.0f : minRatio) : 0.00001f;
}

// A negative or NaN life becomes 0, which means an eternal system and not one that ends at once.
void CProcParticleDef::SetSysLifetime(float life) { m_values.sysLifetime = AtLeast(life, 0.0f); }

// If the two bounds given are in order, calling the minimum or the maximum setter first ends at
// the same range, whatever was stored before.
void CProcParticleDef::SetLocMin(float x, float y, float z) {
  m_values.locMin = CVector3(x, y, z);
  RaiseMax(m_values.locMin, m_values.locMax);
}

void CProcParticleDef::SetLocMax(float x, float y, float z) {
  m_values.locMax = CVector3(x, y, z);
  LowerMin(m_values.locMin, m_values.locMax);
}

void CProcParticleDef::SetVelMin(float x, float y, float z) {
  m_values.velMin = CVector3(x, y, z);
  RaiseMax(m_values.velMin, m_values.velMax);
}

void CProcParticleDef::SetVelMax(float x, float y, float z) {
  m_values.velMax = CVector3(x, y, z);
  LowerMin(m_values.velMin, m_values.velMax);
}

void CProcParticleDef::SetSizeMin(float width, float height) {
  m_values.sizeMinWidth = width;
  m_values.sizeMinHeight = height;
  RaiseMax(m_values.sizeMinWidth, m_values.sizeMaxWidth);
  RaiseMax(m_values.sizeMinHeight, m_values.sizeMaxHeight);
}

void CProcParticleDef::SetSizeMax(float width, float height) {
  m_values.sizeMaxWidth = width;
  m_values.sizeMaxHeight = height;
  LowerMin(m_values.sizeMinWidth, m_values.sizeMaxWidth);
  LowerMin(m_values.sizeMinHeight, m_values.sizeMaxHeight);
}

void CProcParticleDef::SetEndScaleX(float scale) { m_values.endScaleX = AtLeast(scale, 0.0f); }
// A negative Y scale becomes 0, and GetParticleSize then returns the X scale for both axes.
void CProcParticleDef::SetEndScaleY(float scale) { m_values.endScaleY = AtLeast(scale, 0.0f); }

void CProcParticleDef::SetSpinMin(float spin) {
  m_values.spinMin = spin;
  RaiseMax(m_values.spinMin, m_values.spinMax);
}

void CProcParticleDef::SetSpinMax(float spin) {
  m_values.spinMax = spin;
  LowerMin(m_values.spinMin, m_values.spinMax);
}

void CProcParticleDef::SetRotOffsetMin(float angle) {
  // The angle is cut off, not wrapped: three quarters of a turn is stored as pi, not as minus half
  // pi. NaN gives -pi.
  m_values.rotOffsetMin = Clamp(angle, -kPi, kPi);
  RaiseMax(m_values.rotOffsetMin, m_values.rotOffsetMax);
}

void CProcParticleDef::SetRotOffsetMax(float angle) {
  m_values.rotOffsetMax = Clamp(angle, -kPi, kPi);
  LowerMin(m_values.rotOffsetMin, m_values.rotOffsetMax);
}

void CProcParticleDef::SetFadeInStop(float stop) {
  m_values.fadeInStop = Clamp(stop, 0.0f, 1.0f);
  // Keeps the fade-in from running past the start of the fade-out. Both begin at 0, so a stop of
  // 0.3 set first also raises the fade-out start to 0.3, until SetFadeOutStart moves it.
  RaiseMax(m_values.fadeInStop, m_values.fadeOutStart);
}

void CProcParticleDef::SetFadeOutStart(float start) {
  m_values.fadeOutStart = Clamp(start, 0.0f, 1.0f);
  LowerMin(m_values.fadeInStop, m_values.fadeOutStart);
}

void CProcParticleDef::SetIndexUVType(int type) { m_values.indexUVType = Clamp(type, 0, 3); }

void CProcParticleDef::SetHorizCount(int count) {
  m_values.horizCount = Clamp(count, 1, 255);
  UpdateUVCycle();
}

void CProcParticleDef::SetVertCount(int count) {
  m_values.vertCount = Clamp(count, 1, 255);
  UpdateUVCycle();
}

void CProcParticleDef::SetUVAnimRate(float rate) {
  m_values.uvAnimRate = Clamp(rate, 0.000001f, 3000.0f);
  UpdateUVCycle();
}

// The cycle length is a cached product, so a setter that changes one of its factors has to call
// this. A rate of 2 ticks with 4 by 4 frames gives 32 ticks. The limits on the three factors keep
// the result above 0.
void CProcParticleDef::UpdateUVCycle() {
  m_values.uvCycleLength = m_values.uvAnimRate * float(m_values.horizCount) * float(m_values.vertCount);
}

void CProcParticleDef::SetAxisType(EAxisType type, float x, float y, float z) {
  // Compared unsigned, so a negative type is out of range too.
  m_values.axisType = uint32_t(type) > uint32_t(AXIS_TYPE_2) ? AXIS_TYPE_2 : type;
  m_authored.axis = CVector3(x, y, z);
  // Only the value in use gets the fallback axis below; m_authored keeps the zero vector. If x is
  // later set to 1 with the other arguments taken from there, the axis is (1, 0, 0) and not (1, 0,
  // 1).
  m_values.axis = m_authored.axis;
  const bool zero = x == 0.0f && y == 0.0f && z == 0.0f;
  if (m_values.axisType == AXIS_TYPE_2 && zero) m_values.axis = CVector3(0.0f, 0.0f, 1.0f);
}

void CProcParticleDef::SetClipFade(float nearClip, float nearFade, float farClip, float farFade) {
  m_authored.clipFade[0] = nearClip;
  m_authored.clipFade[1] = nearFade;
  m_authored.clipFade[2] = farClip;
  m_authored.clipFade[3] = farFade;
  // Each band is settled from its inner limit: the near fade is measured against the floored near
  // clip, and the far clip against the floored far fade. A far clip of 100 with a far fade of 200
  // therefore becomes about 200.0002.
  m_values.nearClip = AtLeast(nearClip, 0.0f);
  m_values.nearFade = FadePast(nearFade, m_values.nearClip, 0.0000001f);
  m_values.farFade = AtLeast(farFade, 0.0f);
  // With 0 as the replacement, far edges that are both given as 0 stay at 0, the values a
  // definition starts with.
  m_values.farClip = FadePast(farClip, m_values.farFade, 0.0f);
}

void CProcParticleDef::SetHeightClipFade(float minClip, float minFade, float maxClip, float maxFade) {
  m_authored.heightClipFade[0] = minClip;
  m_authored.heightClipFade[1] = minFade;
  m_authored.heightClipFade[2] = maxClip;
  m_authored.heightClipFade[3] = maxFade;
  // The minimum clip and maximum fade heights are kept as given, negative values included, whereas
  // SetClipFade floors its distances at 0.
  m_values.heightMinClip = minClip;
  m_values.heightMinFade = FadePast(minFade, minClip, 0.0000001f);
  m_values.heightMaxFade = maxFade;
  m_values.heightMaxClip = FadePast(maxClip, maxFade, 0.0000001f);
}

// A request for false has no effect while the definition is state-based, since that mode requires
// world acceleration.
void CProcParticleDef::SetWorldAccel(bool world) { m_values.worldAccel = world || m_values.stateBased; }

void CProcParticleDef::SetStateBased(bool stateBased) {
  m_values.stateBased = stateBased;
  // Switching state-based off does not undo this; worldAccel stays true until SetWorldAccel(false)
  // is called afterwards.
  if (stateBased) m_values.worldAccel = true;
}

void CProcParticleDef::SetNoise(float amplitude, float frequency, float amplitudeOverLife) {
  m_values.noiseAmplitude = amplitude;
  m_values.noiseFreq = AtLeast(frequency, 0.01f);
  m_values.noiseAmplitudeOverLife = amplitudeOverLife;
}

void CProcParticleDef::SetAlphaClip(int clip) { m_values.alphaClip = clip < 0 ? 0 : clip; }

void CProcParticleDef::SetFogMultiplier(float multiplier) {
  m_values.fogMultiplier = multiplier > 0.0f ? multiplier : 0.0001f;
}

// ---- Mesh definitions.

CMeshParticleDef::CMeshParticleDef() = default;
// Out of line for the same reason as in the procedural class: deleting the mesh needs the complete
// CStaticMesh type.
CMeshParticleDef::~CMeshParticleDef() = default;
CMeshParticleDef::CMeshParticleDef(CMeshParticleDef&&) noexcept = default;
CMeshParticleDef& CMeshParticleDef::operator=(CMeshParticleDef&&) noexcept = default;

bool CMeshParticleDef::Initialize() {
  // The result is false whether or not a mesh was built, so callers have to look at GetStaticMesh,
  // which gives null if this allocation failed.
  m_pMesh.reset(new (std::nothrow) CStaticMesh(m_pMeshData, m_meshSize));
  return false;
}

void CMeshParticleDef::SetMesh(uint32_t assetId, void* data, uint32_t size) {
  m_values.meshAssetId = assetId;
  m_pMeshData = data;
  // Null data forces the size to 0, so the mesh constructor never receives a length without a
  // record behind it.
  m_meshSize = data ? size : 0;
}

void CMeshParticleDef::SetSystemLife(float life, float variance) {
  m_values.systemLife = AtLeast(life, 0.0f);
  m_values.systemLifeVariance = AtLeast(variance, 0.0f);
  // Runs after both values are limited, so life minus variance cannot fall below 0: a life of 2
  // with a variance of 5 stores a variance of 2.
  CutTo(m_values.systemLifeVariance, m_values.systemLife);
}

void CMeshParticleDef::SetParticleLife(float life, float variance) {
  // A mesh particle's lifeRate is the negative reciprocal of its life in seconds, so a stored life
  // of 0 would have no finite rate.
  m_values.particleLife = life > 0.0f ? life : 0.001f;
  m_values.particleLifeVariance = AtLeast(variance, 0.0f);
  CutTo(m_values.particleLifeVariance, m_values.particleLife);
}

void CMeshParticleDef::SetEmission(float delay, float rate) {
  // The delay cannot reach 0, while a rate of 0 is accepted.
  m_values.emitDelay = AtLeast(delay, 0.001f);
  m_values.emitRate = AtLeast(rate, 0.0f);
}

void CMeshParticleDef::SetStartBox(float width, float height, float depth) {
  // The arguments come as width, height, depth but are stored as x, depth, height: (1, 2, 3)
  // becomes (1, 3, 2), because z is up.
  m_values.startBox = CVector3(AtLeast(width, 0.0f), AtLeast(depth, 0.0f), AtLeast(height, 0.0f));
}

void CMeshParticleDef::SetStartDir(float x, float y, float z, float variance) {
  // The direction is stored without being normalised, so its length is whatever the caller gave.
  m_values.startDir = CVector3(x, y, z);
  m_values.startDirVariance = variance;
}

void CMeshParticleDef::SetStartSpeed(float speed, float variance) {
  m_values.startSpeed = speed;
  m_values.startSpeedVariance = variance;
}

void CMeshParticleDef::SetAccel(float x, float y, float z, float drag) {
  m_values.accel = CVector3(x, y, z);
  m_values.drag = Clamp(drag, 0.0f, 1.0f);
}

namespace {
// The array reference fixes the length at four, and the element order is the one documented in
// Values. The angles stay in degrees, with no limit or wrapping.
void SetAngles(float (&angles)[4], float start, float startVariance, float delta, float deltaVariance) {
  angles[0] = start;
  angles[1] = startVariance;
  angles[2] = delta;
  angles[3] = deltaVariance;
}
void SetColor(float (&color)[4], float r, float g, float b, float a) {
  color[0] = Clamp(r, 0.0f, 255.0f);
  color[1] = Clamp(g, 0.0f, 255.0f);
  color[2] = Clamp(b, 0.0f, 255.0f);
  // Alpha shares the 0 to 255 scale of the colour channels here, unlike the procedural
  // definitions, whose alphas run on 0 to 128.
  color[3] = Clamp(a, 0.0f, 255.0f);
}
}  // namespace

void CMeshParticleDef::SetYaw(float start, float startVariance, float delta, float deltaVariance) {
  SetAngles(m_values.yaw, start, startVariance, delta, deltaVariance);
}
void CMeshParticleDef::SetPitch(float start, float startVariance, float delta, float deltaVariance) {
  SetAngles(m_values.pitch, start, startVariance, delta, deltaVariance);
}
void CMeshParticleDef::SetRoll(float start, float startVariance, float delta, float deltaVariance) {
  SetAngles(m_values.roll, start, startVariance, delta, deltaVariance);
}

void CMeshParticleDef::SetScale(float start, float startVariance, float end, float endVariance) {
  m_values.startScale = AtLeast(start, 0.0f);
  m_values.startScaleVariance = AtLeast(startVariance, 0.0f);
  m_values.endScale = AtLeast(end, 0.0f);
  m_values.endScaleVariance = AtLeast(endVariance, 0.0f);
  // Start and end are cut separately, each against its own scale: (1, 3, 0, 0.5) stores variances
  // of 1 and 0, so neither scale minus its variance can be negative.
  CutTo(m_values.startScaleVariance, m_values.startScale);
  CutTo(m_values.endScaleVariance, m_values.endScale);
}

void CMeshParticleDef::SetStartColor(float r, float g, float b, float a) { SetColor(m_values.startColor, r, g, b, a); }
void CMeshParticleDef::SetEndColor(float r, float g, float b, float a) { SetColor(m_values.endColor, r, g, b, a); }
