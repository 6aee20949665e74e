/*
 * Decodes the raw animation channels and tries to replace them with smaller codecs. Evaluate
 * limits the timestamp's two key numbers to the keys held, reads the big-endian values stored
 * straight after the object's header, and blends them by the fraction; a vector channel passes
 * this work to its three scalar axes. Optimize walks a table of codec constructors and returns the
 * first result that is not null, or the channel itself. The result may therefore be a new object,
 * which the caller must put in the old one's place.
 */
#include "character/rawchannels.h"

#include <bit>
#include <cmath>

#include "character/channelops_local.h"
#include "character/rotationcodecs_local.h"
#include "character/scalarcodecs_local.h"
#include "character/sharing_local.h"

namespace Dornal::Character {

using ChannelOps::LastKeyAtMost;
using ChannelOps::MakeOperations;
using ChannelOps::Tolerance;

namespace {

// 1/32767 as the stored rotations are scaled.
const float g_factor = std::bit_cast<float>(0x38000100u);

// The codecs each raw class tries, in order; the first that represents the channel within its
// tolerance replaces it. A codec's Create returns null when it does not fit.
using ScalarCreate = Evaluator* (*)(const F1Channel*);
using VectorCreate = Evaluator* (*)(const F3Channel*);
using RotationCreate = Evaluator* (*)(const F4Channel*);
template <class Codec, class Channel>
Evaluator* CreateAs(const Channel* channel) {
  return Codec::Create(channel);
}
constexpr ScalarCreate kScalarCodecs[] = {CreateAs<F1Constant, F1Channel>, CreateAs<F1Linear, F1Channel>,
                                          CreateAs<F1Quant8, F1Channel>, CreateAs<F1Quant16, F1Channel>};
constexpr VectorCreate kVectorCodecs[] = {CreateAs<F3Constant, F3Channel>};
// The order matters because the first fit wins: the single-axis form asks for about 2 bytes a key
// and the store forms for 4, against 8 in the raw channel. The four store forms differ in which
// component they leave out, so a channel that fails one may still fit the next.
constexpr RotationCreate kRotationCodecs[] = {CreateAs<F4Constant, F4Channel>, CreateAs<F4SingleAxis, F4Channel>,
                                              CreateAs<F4StoreXYZ, F4Channel>, CreateAs<F4StoreYZW, F4Channel>,
                                              CreateAs<F4StoreXZW, F4Channel>, CreateAs<F4StoreXYW, F4Channel>};

template <class Channel, class Codecs>
Evaluator* FirstCodecOf(const Channel& channel, const Codecs& codecs) {
  for (auto create : codecs)
    if (Evaluator* made = create(&channel)) return made;
  return nullptr;
}

const Evaluator::Operations kF1Operations = MakeOperations<F1Channel>(Evaluator::Family::kScalar);
const Evaluator::Operations kF3Operations = MakeOperations<F3Channel>(Evaluator::Family::kVector);
const Evaluator::Operations kF4Operations = MakeOperations<F4Channel>(Evaluator::Family::kRotation);

}  // namespace

float g_compressionToleranceScalar = 1.0f;

float ChannelOps::Tolerance() {
  // The constant is 0.001. The product is computed on the first call and kept, so changing
  // g_compressionToleranceScalar after that has no effect here.
  static const float s_tolerance = g_compressionToleranceScalar * std::bit_cast<float>(0x3A83126Fu);
  return s_tolerance;
}

// --- F1Channel

const void* F1Channel::ClassOperations() { return &kF1Operations; }

float F1Channel::Value(uint32_t key) const {
  // Keys start after the 4-byte class id, the count and the padding: key 3 is read at byte 8 + 12
  // = 20. The key is not checked, so callers must keep it below the count.
  return corelib::LoadBE<float>(reinterpret_cast<const unsigned char*>(this) + 8 + 4 * size_t(key));
}

void F1Channel::Evaluate(const Timestamp& at, float* out) const {
  const uint32_t count = m_count;
  // Without keys there is no last key to fall back on, so this has to come before the lookups.
  if (count == 0) {
    out[0] = 0.0f;
    return;
  }
  const float v0 = Value(LastKeyAtMost(at.key0, count));
  const float v1 = Value(LastKeyAtMost(at.key1, count));
  out[0] = v0 + at.fraction * (v1 - v0);
}

bool F1Channel::operator==(const F1Channel& other) const {
  if (m_count != other.m_count) return false;
  // Values match when they differ by no more than the tolerance: at 0.001, 1.0 and 1.0005 count as
  // equal.
  for (uint32_t key = 0; key < m_count; ++key)
    if (std::fabs(Value(key) - other.Value(key)) > Tolerance()) return false;
  return true;
}

F1Channel* F1Channel::Substitution() { return Substitute(this); }

Evaluator* F1Channel::Optimize() {
  Evaluator* made = FirstCodecOf(*this, kScalarCodecs);
  return made ? made : this;
}

// --- F3Channel

const void* F3Channel::ClassOperations() { return &kF3Operations; }

void F3Channel::Serialize(Serialize::In& in) {
  for (Ptr32<Serializable>& axis : m_axes) {
    // A failed stream ends the loop at once, leaving the remaining axes unrestored.
    if (!in.Ok()) return;
    RestoreChannel(in, axis, Family::kScalar);
  }
}

void F3Channel::Evaluate(const Timestamp& at, float* out) const {
  // Each scalar axis writes a single float, so the three results land side by side in out[0] to
  // out[2].
  for (int i = 0; i < 3; ++i) Axis(i)->Evaluate(at, out + i);
  out[3] = 1.0f;
}

F3Channel* F3Channel::Substitution() { return Substitute(this); }

bool F3Channel::FitsKeys(uint32_t count) const {
  for (int i = 0; i < 3; ++i)
    if (!Axis(i)->FitsKeys(count)) return false;
  return true;
}

// A vector codec takes the channel whole; failing that, each axis takes its own best codec.
Evaluator* F3Channel::Optimize() {
  if (Evaluator* made = FirstCodecOf(*this, kVectorCodecs)) return made;
  for (Ptr32<Serializable>& axis : m_axes) {
    Evaluator* best = static_cast<Evaluator*>(axis.get())->Optimize();
    // A replacement that cannot be held in the 32-bit slot leaves the axis as it was.
    if (best == axis.get()) continue;
    // The slot holds a 32-bit address. A codec allocated above that range has no other holder, so
    // it is freed here and the raw axis stays in use.
    if (!Ptr32Fits(best)) {
      ChannelOps::FreeChannel(best);
    } else {
      axis.Set(best);
    }
  }
  return this;
}

// --- F4Channel

const void* F4Channel::ClassOperations() { return &kF4Operations; }

int16_t F4Channel::Component(uint32_t key, int i) const {
  // The components start at byte 6, right after the class id and the count: component 3 of key 2
  // is at 6 + 16 + 6 = 28.
  return corelib::LoadBE<int16_t>(reinterpret_cast<const unsigned char*>(this) + 6 + 8 * size_t(key) + 2 * size_t(i));
}

void F4Channel::Get(uint32_t key, float& x, float& y, float& z, float& w) const {
  x = float(Component(key, 0)) * g_factor;
  y = float(Component(key, 1)) * g_factor;
  z = float(Component(key, 2)) * g_factor;
  w = float(Component(key, 3)) * g_factor;
}

void InterpolateRotation(const float q0[4], const float q1[4], float fraction, float* out) {
  // The sign of the dot product tells whether the keys lie in opposite hemispheres. If so, the
  // blend runs towards -q1, which is the same rotation by the shorter way: from w = 1 to w = -1 at
  // fraction 0.5, w stays 1 - 0.5 * 0 = 1 instead of passing through 0.
  const float d = q0[0] * q1[0] + q0[1] * q1[1] + q0[2] * q1[2] + q0[3] * q1[3];
  float r[4];
  for (int i = 0; i < 4; ++i)
    r[i] = d <= 0.0f ? q0[i] - fraction * (q1[i] + q0[i]) : q0[i] + fraction * (q1[i] - q0[i]);
  const float length = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + r[3] * r[3]);
  // Only corrupt keys (all four components 0) blend to nothing: they read as no rotation.
  if (!(length > 0.0f) || !std::isfinite(length)) {
    out[0] = out[1] = out[2] = 0.0f;
    out[3] = 1.0f;
    return;
  }
  // A straight blend of two unit quaternions is shorter than 1 between the keys, so it is scaled
  // back to unit length.
  const float scale = 1.0f / length;
  for (int i = 0; i < 4; ++i) out[i] = r[i] * scale;
}

void F4Channel::Evaluate(const Timestamp& at, float* out) const {
  const uint32_t count = m_count;
  if (count == 0) {
    out[0] = out[1] = out[2] = 0.0f;
    out[3] = 1.0f;
    return;
  }
  float q0[4], q1[4];
  Get(LastKeyAtMost(at.key0, count), q0[0], q0[1], q0[2], q0[3]);
  Get(LastKeyAtMost(at.key1, count), q1[0], q1[1], q1[2], q1[3]);
  InterpolateRotation(q0, q1, at.fraction, out);
}

bool F4Channel::operator==(const F4Channel& other) const {
  if (m_count != other.m_count) return false;
  for (uint32_t key = 0; key < m_count; ++key)
    for (int i = 0; i < 4; ++i)
      if (Component(key, i) != other.Component(key, i)) return false;
  return true;
}

F4Channel* F4Channel::Substitution() { return Substitute(this); }

Evaluator* F4Channel::Optimize() {
  Evaluator* made = FirstCodecOf(*this, kRotationCodecs);
  return made ? made : this;
}

}  // namespace Dornal::Character
