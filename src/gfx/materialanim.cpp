/*
 * Plays key frames of a texture transform and turns the current position into one matrix. Update
 * or StepForward moves the position and picks two keys, A and B; ComputeMatrix blends them, and
 * UpdateMatrices writes the result to the bound variables. The moving parts live in a state the
 * caller holds, while the record itself is only read. The record is checked once, on construction,
 * and a refused one leaves a null pointer that these methods test for.
 */
#include "gfx/materialanim.h"

#include <cmath>
#include <cstring>

#include "corelib/byteorder.h"
#include "corelib/random.h"

namespace {

// One frame of 59.94 a second, as the single-precision constant the timing is built on.
float FrameSeconds() {
  constexpr uint32_t kBits = 0x3C88AB86;
  float f;
  std::memcpy(&f, &kBits, sizeof f);
  return f;
}

constexpr float kKeysPerSecond = 30.0f;

enum KeyValue { kTranslateU, kTranslateV, kScaleU, kScaleV, kRotateX, kRotateY, kRotateZ, kNumValues };

// The whole part of a position; -1, which the range guard sends back to key 0, for one that is
// negative, not a number or far past any key count (a damaged rate or time).
int32_t WholeKey(float position) {
  // The bound keeps the cast defined, as a float beyond the range of int32_t must not be
  // converted. Not-a-number fails the comparisons and so gives -1 too.
  constexpr float kFarPastTheKeys = 1073741824.0f;  // 2^30
  return position >= 0.0f && position < kFarPastTheKeys ? int32_t(position) : -1;
}

void WholeKeys(MaterialAnimState& s) { s.m_keyA = s.m_keyB = WholeKey(s.m_position); }

void BlendKeys(MaterialAnimState& s) {
  s.m_keyA = WholeKey(s.m_position);
  s.m_keyB = s.m_keyA + 1;
}

void StoreMatrix(void* variable, const CMatrix& m) {
  auto* p = static_cast<uint8_t*>(variable);
  for (int i = 0; i < 16; ++i) corelib::StoreBE<float>(p + 4 * i, m.m[i / 4][i % 4]);
}

}  // namespace

MaterialAnim::MaterialAnim(uint8_t* record, size_t available) {
  // This test comes first so that the subtraction below cannot wrap. Dividing the remaining bytes
  // avoids an overflowing product: 100 bytes leave 56 after the header, room for 2 keys.
  if (!record || available < sizeof(MaterialAnimRecord)) return;
  auto* header = reinterpret_cast<MaterialAnimRecord*>(record);
  const int32_t keys = header->m_numKeys;
  // A record with no key shows nothing; one whose keys run past its image is refused.
  if (keys <= 0 || uint64_t(keys) > (available - sizeof(MaterialAnimRecord)) / sizeof(MaterialAnimKey)) return;
  m_pRecord = header;
  m_numKeys = keys;
}

const MaterialAnimKey& MaterialAnim::Key(int k) const {
  return reinterpret_cast<const MaterialAnimKey*>(m_pRecord + 1)[k];
}

MaterialAnimState MaterialAnim::CreateMaterialAnimState() const {
  MaterialAnimState s;
  if (!m_pRecord) return s;
  // Only the position is set; the keys stay at 0 and 1 until the first Update.
  if (m_pRecord->m_startAtKey0 == 0) s.m_position = float(MathFunRandomI64(0, m_numKeys - 1));
  s.m_rate = m_pRecord->m_fixedRate != 0 ? float(m_pRecord->m_rate)
                                         : MathFunRandomReal(m_pRecord->m_rate, m_pRecord->m_rateHigh);
  s.m_playMode = m_pRecord->m_playMode;
  return s;
}

void MaterialAnim::RangeGuard(MaterialAnimState& s) const {
  if (s.m_keyA < 0 || s.m_keyA >= m_numKeys || s.m_keyB < 0 || s.m_keyB >= m_numKeys) {
    s.m_keyA = s.m_keyB = 0;
    s.m_position = 0.0f;
  }
}

void MaterialAnim::Update(float frames, int frameStamp, MaterialAnimState& s) const {
  if (s.m_frameStamp == frameStamp) return;
  s.m_frameStamp = frameStamp;
  if (s.m_stopped || !m_pRecord) return;
  const int n = m_numKeys;
  if (n == 1) {
    // Nothing to move between (the step would be taken modulo 0).
    s.m_position = 0.0f;
    s.m_keyA = s.m_keyB = 0;
    s.m_fraction = 0.0f;
    return;
  }
  const float last = float(n - 1), count = float(n);
  // At rate 1 a frame moves about half a key. The remainder keeps the step shorter than one pass,
  // so one subtraction or reflection is enough below.
  const float step = std::fmod(frames * FrameSeconds() * s.m_rate * kKeysPerSecond, last);
  const bool stepped = m_pRecord->m_stepped != 0;
  float& p = s.m_position;
  switch (s.m_playMode) {
    case kLoop:
      // With 5 keys, blended playback is 4 long, key 4 being the seam with key 0: 3.8 + 0.5 wraps
      // to 0.3. Stepped playback also holds key 4 for a full key's time, so it is 5 long and 4.8 +
      // 0.5 wraps to 0.3.
      p += step;
      if (!stepped) {
        if (p >= last) p -= last;
        BlendKeys(s);
      } else {
        if (p >= count) p -= count;
        WholeKeys(s);
      }
      break;
    case kPingPong:
      if (s.m_direction == 0) {
        p += step;
        // With 5 keys, a blended 4.3 reflects at 4 to 3.7. A stepped 5.3 becomes 3.7 as well,
        // which is key 3, so the end key is not held twice.
        if (!stepped && p >= last) s.m_direction = 1, p = 2.0f * last - p;
        if (stepped && p >= count) s.m_direction = 1, p = last - (p - count);
      } else {
        p -= step;
        // A blended -0.3 becomes 0.3; a stepped one becomes 1.3, so key 1 follows key 0.
        if (p < 0.0f) s.m_direction = 0, p = stepped ? 1.0f - p : -p;
      }
      if (stepped)
        WholeKeys(s);
      else
        BlendKeys(s);
      break;
    case kOnce:
      p += step;
      if (!stepped) {
        if (p >= last) {
          p = last;
          // Holding the last pair gives a fraction of 1, which shows the end key. BlendKeys would
          // set key B to n here, and the guard would restart the animation.
          s.m_keyA = n - 2;
          s.m_keyB = n - 1;
        } else {
          BlendKeys(s);
        }
      } else {
        if (p >= count) p = last;
        WholeKeys(s);
      }
      break;
    default:
      s.m_keyA = s.m_keyB = 0;
      break;
  }
  RangeGuard(s);
  s.m_fraction = p - float(s.m_keyA);
}

void MaterialAnim::StepForward(int frameStamp, MaterialAnimState& s) const {
  // Stamping here makes an Update with the same stamp do nothing after this step.
  s.m_frameStamp = frameStamp;
  if (!m_pRecord) return;
  s.m_position += 1.0f;
  if (s.m_position >= float(m_numKeys)) s.m_position -= float(m_numKeys);
  s.m_keyA = WholeKey(s.m_position);
  s.m_keyB = (s.m_keyA + 1) % m_numKeys;
  s.m_fraction = s.m_position - float(s.m_keyA);
  RangeGuard(s);
}

bool MaterialAnim::ComputeMatrix(const MaterialAnimState& s, CMatrix& out) const {
  if (!m_pRecord) return false;
  // A fresh state of a one-key record still has key B at 1, so a copy is guarded. Once the guard
  // acts, both keys are 0, blending is off and the fraction goes unused.
  MaterialAnimState guarded = s;
  RangeGuard(guarded);
  float v[kNumValues];
  const MaterialAnimKey& a = Key(guarded.m_keyA);
  const MaterialAnimKey& b = Key(guarded.m_keyB);
  const bool blend = m_pRecord->m_stepped == 0 && guarded.m_keyB != guarded.m_keyA;
  for (int i = 0; i < kNumValues; ++i) {
    v[i] = a.values[i];
    if (blend) v[i] += (float(b.values[i]) - v[i]) * s.m_fraction;
  }
  CMatrix rotX, rotY, rotZ, rotXY, rotation;
  rotX.BuildRot(CVector3{1.0f, 0.0f, 0.0f}, -v[kRotateX]);
  rotY.BuildRot(CVector3{0.0f, 1.0f, 0.0f}, -v[kRotateY]);
  rotZ.BuildRotZ(v[kRotateZ]);
  rotXY.Multiply(rotX, rotY);
  rotation.Multiply(rotXY, rotZ);

  CMatrix translate, toCentre, scale, fromCentre, m1, m2, m3;
  translate.BuildTrans(CVector3{v[kTranslateU], v[kTranslateV], 0.0f});
  toCentre.BuildTrans(CVector3{-0.5f, -0.5f, -0.5f});
  scale.BuildScale(CVector3{v[kScaleU], v[kScaleV], 1.0f});
  fromCentre.BuildTrans(CVector3{0.5f, 0.5f, 0.5f});
  // Scale and rotation stand between the two half-unit shifts, so they pivot on the picture's
  // middle and not on its corner.
  m1.Multiply(translate, toCentre);
  m2.Multiply(m1, scale);
  m3.Multiply(m2, rotation);
  out.Multiply(m3, fromCentre);
  return true;
}

void MaterialAnim::UpdateMatrices(const MaterialAnimState& s) const {
  if (!m_pRecord) return;
  const MaterialAnimTargets* targets = m_pRecord->m_targets.get();
  if (!targets || targets->variables.empty()) return;
  CMatrix m;
  if (!ComputeMatrix(s, m)) return;
  for (void* variable : targets->variables)
    if (variable) StoreMatrix(variable, m);
}
