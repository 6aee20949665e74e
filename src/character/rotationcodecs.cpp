/*
 * Packs rotation channels into smaller forms and decodes them again. Each Create either returns a
 * filled channel or null when the keys do not suit its form, freeing whatever it had allocated.
 * The keyed forms share one evaluation path: Decode rebuilds the two keys around the time and
 * InterpolateRotation blends them. They save space by leaving a component out and recovering it
 * from the unit length. That root carries no sign, so encoders first negate a key whose omitted
 * component is negative, which leaves the rotation unchanged. Encoder and decoder must agree on
 * byte offsets, field order and scales.
 */
#include "character/rotationcodecs_local.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "character/channelops_local.h"
#include "character/sharing_local.h"

namespace Dornal::Character {

using ChannelOps::LastKeyAtMost;
using ChannelOps::MakeOperations;
using ChannelOps::NewChannel;
using ChannelOps::RebuiltComponent;

namespace {

// The decode scales: S15 = 1/32767, S16 = 1/65535, and the packed fields' K10 = 2/1023 and
// K11 = 2/2047.
const float kS15 = std::bit_cast<float>(0x38000100u);
const float kS16 = std::bit_cast<float>(0x37800080u);
// Multiplying a 10-bit code by this gives 0 to 2, so subtracting 1 afterwards yields a signed
// fraction from -1 to 1; the next scale does the same for 11 bits.
const float kK10 = std::bit_cast<float>(0x3B002008u);
const float kK11 = std::bit_cast<float>(0x3A801002u);

// How far a key's axis may lean from the mean axis: 1 minus the cosine of about 0.26 degrees.
const float kSingleAxisSlack = std::bit_cast<float>(0x37280000u);

const Evaluator::Operations kF4ConstantOperations = MakeOperations<F4Constant>(Evaluator::Family::kRotation);
const Evaluator::Operations kF4SingleAxisOperations = MakeOperations<F4SingleAxis>(Evaluator::Family::kRotation);
const Evaluator::Operations kF4Smallest3Operations = MakeOperations<F4Smallest3>(Evaluator::Family::kRotation);
const Evaluator::Operations kF4StoreXYZOperations = MakeOperations<F4StoreXYZ>(Evaluator::Family::kRotation);
const Evaluator::Operations kF4StoreYZWOperations = MakeOperations<F4StoreYZW>(Evaluator::Family::kRotation);
const Evaluator::Operations kF4StoreXZWOperations = MakeOperations<F4StoreXZW>(Evaluator::Family::kRotation);
const Evaluator::Operations kF4StoreXYWOperations = MakeOperations<F4StoreXYW>(Evaluator::Family::kRotation);

const unsigned char* Bytes(const void* object) { return static_cast<const unsigned char*>(object); }

// Decodes the two keys around the time and interpolates them as the raw channel does; a channel
// without keys gives the identity.
template <class Codec>
void EvaluateKeys(const Codec& codec, const Evaluator::Timestamp& at, float* out) {
  const uint32_t count = codec.KeyCount();
  if (count == 0) {
    out[0] = out[1] = out[2] = 0.0f;
    out[3] = 1.0f;
    return;
  }
  float q0[4], q1[4];
  codec.Decode(LastKeyAtMost(at.key0, count), q0);
  codec.Decode(LastKeyAtMost(at.key1, count), q1);
  InterpolateRotation(q0, q1, at.fraction, out);
}

// Negating all four components keeps the rotation, so this only settles which of the two equal
// forms is returned.
void NegateIfWNegative(float* q) {
  if (q[3] < 0.0f)
    for (int i = 0; i < 4; ++i) q[i] = -q[i];
}

float Dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

// --- F4Constant

const void* F4Constant::ClassOperations() { return &kF4ConstantOperations; }
F4Constant* F4Constant::Substitution() { return Substitute(this); }

bool F4Constant::operator==(const F4Constant& other) const {
  for (int i = 0; i < 4; ++i)
    if (m_q[i] != other.m_q[i]) return false;
  return true;
}

// The time plays no part, and the result is not normalised again: it is as close to unit length as
// the stored integers are.
void F4Constant::Evaluate(const Timestamp&, float* out) const {
  for (int i = 0; i < 4; ++i) out[i] = float(m_q[i]) * kS15;
}

F4Constant* F4Constant::Create(int16_t x, int16_t y, int16_t z, int16_t w) {
  F4Constant* made = NewChannel<F4Constant>(sizeof(F4Constant));
  if (made) made->m_q[0] = x, made->m_q[1] = y, made->m_q[2] = z, made->m_q[3] = w;
  return made;
}

F4Constant* F4Constant::Create(const F4Channel* channel) {
  const uint32_t count = channel->KeyCount();
  if (count == 0) return nullptr;
  // Comparison starts at key 1, so a channel with a single key always qualifies. The integers must
  // match exactly; no tolerance applies.
  for (uint32_t key = 1; key < count; ++key)
    for (int i = 0; i < 4; ++i)
      if (channel->Component(key, i) != channel->Component(0, i)) return nullptr;
  return Create(channel->Component(0, 0), channel->Component(0, 1), channel->Component(0, 2), channel->Component(0, 3));
}

// --- F4SingleAxis

const void* F4SingleAxis::ClassOperations() { return &kF4SingleAxisOperations; }
F4SingleAxis* F4SingleAxis::Substitution() { return Substitute(this); }

// The codes follow the id, the count and the three axis components, 12 bytes in all; Create writes
// them at the same offset.
int16_t F4SingleAxis::Code(uint32_t key) const { return corelib::LoadBE<int16_t>(Bytes(this) + 12 + 2 * size_t(key)); }

bool F4SingleAxis::operator==(const F4SingleAxis& other) const {
  if (m_count != other.m_count) return false;
  for (int i = 0; i < 3; ++i)
    if (m_axis[i] != other.m_axis[i]) return false;
  for (uint32_t key = 0; key < m_count; ++key)
    if (Code(key) != other.Code(key)) return false;
  return true;
}

void F4SingleAxis::Decode(uint32_t key, float* q) const {
  // The code is the signed sine of half the angle, and w is rebuilt as the matching cosine: with
  // the axis on z and s = 0.6, the key decodes to (0, 0, 0.6, 0.8).
  const float s = float(Code(key)) * kS15;
  const float c = RebuiltComponent(1.0f - s * s);
  for (int i = 0; i < 3; ++i) q[i] = float(m_axis[i]) * kS15 * s;
  q[3] = c;
}

void F4SingleAxis::Evaluate(const Timestamp& at, float* out) const { EvaluateKeys(*this, at, out); }

// The mean of the keys' unit axes (each turned into the mean's hemisphere) must lie within a
// small angle of every key's axis; a channel in which no key turns has no axis and is left to
// the other codecs. A key that does not turn is on any axis: its sine is 0. A key whose w is
// negative is coded as its negation: coding it as it stands would decode another rotation.
F4SingleAxis* F4SingleAxis::Create(const F4Channel* channel) {
  const uint32_t count = channel->KeyCount();
  if (count == 0) return nullptr;
  // The block is taken before the keys are examined, so each later refusal has to free it.
  F4SingleAxis* made = NewChannel<F4SingleAxis>(2 * count + 14);
  if (!made) return nullptr;
  float sum[3] = {0.0f, 0.0f, 0.0f};
  float m = 0.0f;
  for (uint32_t key = 0; key < count; ++key) {
    float q[4];
    channel->Get(key, q[0], q[1], q[2], q[3]);
    const float length = std::sqrt(Dot3(q, q));
    // A key that does not turn has a zero vector part; dividing by its length would spoil the sum.
    if (!(length > 0.0f)) continue;
    float u[3] = {q[0] / length, q[1] / length, q[2] / length};
    // An axis and its opposite describe the same line, so each is turned to agree with the sum so
    // far. The first one meets a zero sum and stays as it is, which sets the direction: (0, 0, 1)
    // and (0, 0, -1) add up to (0, 0, 2), not to zero.
    if (Dot3(u, sum) < 0.0f)
      for (float& c : u) c = -c;
    for (int i = 0; i < 3; ++i) sum[i] += u[i];
    m += 1.0f;
  }
  if (m == 0.0f) {
    ChannelOps::FreeChannel(made);
    return nullptr;
  }
  float axis[3];
  for (int i = 0; i < 3; ++i) {
    // The mean is not scaled back to unit length. Axes that spread apart make it shorter, which
    // lowers the dot products tested below and makes the fit stricter.
    axis[i] = sum[i] * (1.0f / m);
    made->m_axis[i] = int16_t(axis[i] * 32767.0f);
  }
  made->m_count = uint16_t(count);
  // The scalar is read afresh on each call, unlike in Tolerance(). Raising it lowers the limit and
  // lets axes lean further.
  const float slack = 1.0f - g_compressionToleranceScalar * kSingleAxisSlack;
  for (uint32_t key = 0; key < count; ++key) {
    float q[4];
    channel->Get(key, q[0], q[1], q[2], q[3]);
    // The cosine is rebuilt non-negative, so a key with a negative w is coded as its negation,
    // the same rotation.
    if (q[3] < 0.0f)
      for (float& c : q) c = -c;
    const float vLength = std::sqrt(Dot3(q, q));
    int16_t code = 0;
    if (vLength > 0.0f) {
      const float qLength = std::sqrt(Dot3(q, q) + q[3] * q[3]);
      float u[3] = {q[0] / vLength, q[1] / vLength, q[2] / vLength};
      if (Dot3(u, axis) < 0.0f)
        for (float& c : u) c = -c;
      // Written as a negated comparison so that a NaN is refused too.
      if (!(Dot3(u, axis) >= slack)) {
        ChannelOps::FreeChannel(made);
        return nullptr;
      }
      const float ax = std::fabs(u[0]), ay = std::fabs(u[1]), az = std::fabs(u[2]);
      // The sine is recovered by dividing by one axis component, and the largest gives the
      // steadiest quotient. On ties z wins over x and y, and y wins over x.
      int largest = -1;
      if (ay >= ax && ay > az) {
        largest = 1;
      } else if (az >= ay && az >= ax) {
        largest = 2;
      } else if (ax > ay && ax > az) {
        largest = 0;
      }
      if (largest >= 0 && u[largest] != 0.0f) {
        // Since u was turned towards the mean axis, the quotient carries the direction of the
        // turn: q = (0, 0, -0.6, 0.8) on the axis (0, 0, 1) gives s = -0.6 and the code -19660.
        // Dividing by qLength corrects keys that are not quite of unit length.
        const float s = (q[largest] / qLength) / u[largest];
        code = int16_t(std::clamp(s, -1.0f, 1.0f) * 32767.0f);
      }
    }
    corelib::StoreBE<int16_t>(reinterpret_cast<unsigned char*>(made) + 12 + 2 * size_t(key), code);
  }
  return made;
}

// --- F4Smallest3

const void* F4Smallest3::ClassOperations() { return &kF4Smallest3Operations; }
F4Smallest3* F4Smallest3::Substitution() { return Substitute(this); }

uint32_t F4Smallest3::Word(uint32_t key) const { return corelib::LoadBE<uint32_t>(Bytes(this) + 16 + 4 * size_t(key)); }

bool F4Smallest3::operator==(const F4Smallest3& other) const {
  if (m_count != other.m_count) return false;
  for (int i = 0; i < 4; ++i)
    if (m_range[i] != other.m_range[i]) return false;
  for (uint32_t key = 0; key < m_count; ++key)
    if (Word(key) != other.Word(key)) return false;
  return true;
}

void F4Smallest3::Decode(uint32_t key, float* q) const {
  const uint32_t word = Word(key);
  // The top two bits number the component left out; the other three follow in x, y, z, w order in
  // 10-bit fields. With 1 on top, x is in bits 20-29, z in 10-19 and w in 0-9.
  const int dropped = int(word >> 30);
  int shift = 20;
  float squares = 0.0f;
  for (int i = 0; i < 4; ++i) {
    if (i == dropped) continue;
    const uint32_t code = (word >> shift) & 0x3FF;
    shift -= 10;
    // Ranges are looked up by component here, not by slot as in F4Store, so the entry of the
    // dropped component goes unused for this key.
    q[i] = (float(code) * kK10 - 1.0f) * (float(m_range[i]) * kS16);
    squares += q[i] * q[i];
  }
  q[dropped] = RebuiltComponent(1.0f - squares);
  NegateIfWNegative(q);
}

void F4Smallest3::Evaluate(const Timestamp& at, float* out) const { EvaluateKeys(*this, at, out); }

// --- F4StoreXYZ, F4StoreYZW, F4StoreXZW, F4StoreXYW

namespace {

// The stored components of each form, in their order in the word.
template <int kRebuilt>
constexpr int StoredComponent(int slot) {
  // Skips the rebuilt component: with kRebuilt = 1 the slots 0, 1, 2 stand for components 0, 2, 3.
  return slot < kRebuilt ? slot : slot + 1;
}

}  // namespace

// These specialisations must stand before the explicit instantiations that close the namespace, as
// a member cannot be specialised once it has been instantiated.
template <>
const char* F4StoreXYZ::ClassName() {
  return "Dornal::Character::F4StoreXYZ";
}
template <>
const char* F4StoreYZW::ClassName() {
  return "Dornal::Character::F4StoreYZW";
}
template <>
const char* F4StoreXZW::ClassName() {
  return "Dornal::Character::F4StoreXZW";
}
template <>
const char* F4StoreXYW::ClassName() {
  return "Dornal::Character::F4StoreXYW";
}
template <>
const void* F4StoreXYZ::ClassOperations() {
  return &kF4StoreXYZOperations;
}
template <>
const void* F4StoreYZW::ClassOperations() {
  return &kF4StoreYZWOperations;
}
template <>
const void* F4StoreXZW::ClassOperations() {
  return &kF4StoreXZWOperations;
}
template <>
const void* F4StoreXYW::ClassOperations() {
  return &kF4StoreXYWOperations;
}

template <int kRebuilt>
F4Store<kRebuilt>* F4Store<kRebuilt>::Substitution() {
  return Substitute(this);
}

template <int kRebuilt>
uint32_t F4Store<kRebuilt>::Word(uint32_t key) const {
  return corelib::LoadBE<uint32_t>(Bytes(this) + 12 + 4 * size_t(key));
}

template <int kRebuilt>
void F4Store<kRebuilt>::SetWord(uint32_t key, uint32_t word) {
  corelib::StoreBE<uint32_t>(reinterpret_cast<unsigned char*>(this) + 12 + 4 * size_t(key), word);
}

template <int kRebuilt>
bool F4Store<kRebuilt>::operator==(const F4Store& other) const {
  if (m_count != other.m_count) return false;
  for (int i = 0; i < 3; ++i)
    if (m_range[i] != other.m_range[i]) return false;
  for (uint32_t key = 0; key < m_count; ++key)
    if (Word(key) != other.Word(key)) return false;
  return true;
}

template <int kRebuilt>
void F4Store<kRebuilt>::Decode(uint32_t key, float* q) const {
  const uint32_t word = Word(key);
  // One 10-bit and two 11-bit fields fill the word, so the first stored component is the coarsest.
  // A code of 0 decodes to minus the slot's range and the highest code to plus the range.
  const float codes[3] = {float(word >> 22) * kK10, float((word >> 11) & 0x7FF) * kK11, float(word & 0x7FF) * kK11};
  float squares = 0.0f;
  for (int slot = 0; slot < 3; ++slot) {
    float& c = q[StoredComponent<kRebuilt>(slot)];
    c = (codes[slot] - 1.0f) * (float(m_range[slot]) * kS16);
    squares += c * c;
  }
  q[kRebuilt] = RebuiltComponent(1.0f - squares);
  // When w is the rebuilt component it is already non-negative, so the check is compiled out for
  // that form.
  if constexpr (kRebuilt != 3) NegateIfWNegative(q);
}

template <int kRebuilt>
void F4Store<kRebuilt>::Evaluate(const Timestamp& at, float* out) const {
  EvaluateKeys(*this, at, out);
}

template <int kRebuilt>
F4Store<kRebuilt>* F4Store<kRebuilt>::Create(const F4Channel* channel) {
  const uint32_t count = channel->KeyCount();
  if (count == 0) return nullptr;
  F4Store* made = NewChannel<F4Store>(4 * count + 12);
  if (!made) return nullptr;
  float range[3] = {0.0f, 0.0f, 0.0f};
  for (uint32_t key = 0; key < count; ++key) {
    float q[4];
    channel->Get(key, q[0], q[1], q[2], q[3]);
    for (int slot = 0; slot < 3; ++slot) {
      const float magnitude = std::fabs(q[StoredComponent<kRebuilt>(slot)]);
      // The rebuilt component must be the largest in every key, ties allowed, because a root taken
      // near zero would magnify the rounding of the others. The key (0.1, 0.2, 0.3, 0.9) passes
      // only when w is rebuilt. A channel whose largest component changes from key to key is
      // refused.
      if (std::fabs(q[kRebuilt]) < magnitude) {
        ChannelOps::FreeChannel(made);
        return nullptr;
      }
      // The widest magnitude over the whole channel becomes the slot's range, so the codes spread
      // over just the values in use.
      range[slot] = std::max(range[slot], magnitude);
    }
  }
  for (int slot = 0; slot < 3; ++slot) made->m_range[slot] = uint16_t(range[slot] * 65535.0f);
  made->m_count = uint16_t(count);
  static constexpr float kFieldTop[3] = {1023.0f, 2047.0f, 2047.0f};
  for (uint32_t key = 0; key < count; ++key) {
    float q[4];
    channel->Get(key, q[0], q[1], q[2], q[3]);
    // Decode takes the non-negative root, so the whole key is negated here; changing this
    // component alone would give another rotation.
    if (q[kRebuilt] < 0.0f)
      for (float& c : q) c = -c;
    uint32_t fields[3];
    for (int slot = 0; slot < 3; ++slot) {
      const float r = range[slot];
      // Maps -r..r onto 0..1. With r = 0.5, a first component of 0.25 gives 0.75 and the code 767,
      // which decodes to about 0.2498. A slot that is zero in every key has r = 0 and skips the
      // division; its zero range decodes to zero whatever the code.
      const float normalised = r == 0.0f ? 0.0f : (q[StoredComponent<kRebuilt>(slot)] + r) / (2.0f * r);
      fields[slot] = uint32_t(std::clamp(normalised, 0.0f, 1.0f) * kFieldTop[slot]);
    }
    // Decode relies on this layout: slot 0 in the top ten bits, slot 2 in the lowest eleven.
    made->SetWord(key, (fields[0] & 0x3FF) << 22 | (fields[1] & 0x7FF) << 11 | (fields[2] & 0x7FF));
  }
  return made;
}

// The member templates are defined in this source file, so the four forms are instantiated here
// for other sources to link against.
template struct F4Store<0>;
template struct F4Store<1>;
template struct F4Store<2>;
template struct F4Store<3>;

}  // namespace Dornal::Character
