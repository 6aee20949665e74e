/*
 * Turns raw scalar and vector channels into smaller ones and reads the small ones back at a given
 * time. An encoder given a scalar channel first works out its parameters, then measures them
 * against the keys with Tolerance(), and allocates through NewChannel once they pass; the vector
 * encoder asks its three axes to optimise themselves instead. Each class hands out the address of
 * its own operations table from the top of the file. Substitution merges equal objects through the
 * class's operator==, so how strictly that operator compares decides which objects end up shared.
 */
#include "character/scalarcodecs_local.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "character/channelops_local.h"
#include "character/keylist.h"
#include "character/sharing_local.h"

namespace Dornal::Character {

using ChannelOps::LastKeyAtMost;
using ChannelOps::MakeOperations;
using ChannelOps::NewChannel;
using ChannelOps::Tolerance;
using ChannelOps::TruncateToWidth;

namespace {

const Evaluator::Operations kF1ConstantOperations = MakeOperations<F1Constant>(Evaluator::Family::kScalar);
const Evaluator::Operations kF3ConstantOperations = MakeOperations<F3Constant>(Evaluator::Family::kVector);
const Evaluator::Operations kF1LinearOperations = MakeOperations<F1Linear>(Evaluator::Family::kScalar);
const Evaluator::Operations kF1CubicOperations = MakeOperations<F1Cubic>(Evaluator::Family::kScalar);
const Evaluator::Operations kF1Quant8Operations = MakeOperations<F1Quant8>(Evaluator::Family::kScalar);
const Evaluator::Operations kF1Quant16Operations = MakeOperations<F1Quant16>(Evaluator::Family::kScalar);

// The limit itself is accepted. A NaN on either side makes the comparison false, so a value that
// is not a number equals nothing, not even itself.
bool Within(float a, float b) { return std::fabs(a - b) <= Tolerance(); }

// Starting from plus and minus infinity lets the first key set both ends. Without keys min stays
// above max, so the encoders turn an empty channel away before they call this.
void MinMax(const F1Channel& channel, float& min, float& max) {
  min = std::numeric_limits<float>::infinity();
  max = -min;
  for (uint32_t key = 0; key < channel.KeyCount(); ++key) {
    min = std::min(min, channel.Value(key));
    max = std::max(max, channel.Value(key));
  }
}

// The bits of a code and the unit that spreads a range over all codes: 1/255 and 1/65535.
template <class CodeT>
struct QuantWidth;
template <>
struct QuantWidth<uint8_t> {
  static constexpr unsigned kBits = 8;
  static constexpr uint32_t kUnitBits = 0x3B808081u;
};
template <>
struct QuantWidth<uint16_t> {
  static constexpr unsigned kBits = 16;
  static constexpr uint32_t kUnitBits = 0x37800080u;
};

// Adding 0.5 before the cut rounds to the nearest code: a value 3.4 steps above the offset gives
// 3.9 and code 3, one 3.6 steps above gives 4.1 and code 4.
template <class CodeT>
uint32_t CodeOf(float value, float offset, float inverse) {
  return TruncateToWidth((value - offset) * inverse + 0.5f, QuantWidth<CodeT>::kBits);
}

// True when every value, coded and decoded, lies within the tolerance.
template <class CodeT>
bool WithinMaxError(const F1Channel& channel, float offset, float step, float inverse) {
  for (uint32_t key = 0; key < channel.KeyCount(); ++key) {
    const float x = channel.Value(key);
    // Written as a negated "<=" so that a NaN error, from a NaN key for example, counts as a
    // failure; a plain ">" would let it through.
    if (!(std::fabs(float(CodeOf<CodeT>(x, offset, inverse)) * step + offset - x) <= Tolerance())) return false;
  }
  return true;
}

}  // namespace

// --- F1Constant

const void* F1Constant::ClassOperations() { return &kF1ConstantOperations; }
F1Constant* F1Constant::Substitution() { return Substitute(this); }
bool F1Constant::operator==(const F1Constant& other) const { return Within(m_value, other.m_value); }

F1Constant* F1Constant::Create(float value) {
  F1Constant* made = NewChannel<F1Constant>(sizeof(F1Constant));
  if (made) made->m_value = value;
  return made;
}

F1Constant* F1Constant::Create(const F1Channel* channel) {
  // An empty channel would pass the test below: max - min is then minus infinity, under any
  // tolerance, and the midpoint would come out as NaN.
  if (channel->KeyCount() == 0) return nullptr;
  float min, max;
  MinMax(*channel, min, max);
  if (!(max - min <= Tolerance())) return nullptr;
  // The midpoint halves the worst error: keys that span the full tolerance lie at most half of it
  // from the stored value.
  return Create(min + 0.5f * (max - min));
}

// --- F3Constant

const void* F3Constant::ClassOperations() { return &kF3ConstantOperations; }
F3Constant* F3Constant::Substitution() { return Substitute(this); }

bool F3Constant::operator==(const F3Constant& other) const {
  return Within(m_x, other.m_x) && Within(m_y, other.m_y) && Within(m_z, other.m_z);
}

// Writes four floats, so out needs room for four although the vector has three components.
void F3Constant::Evaluate(const Timestamp&, float* out) const {
  out[0] = m_x;
  out[1] = m_y;
  out[2] = m_z;
  out[3] = 1.0f;
}

F3Constant* F3Constant::Create(float x, float y, float z) {
  F3Constant* made = NewChannel<F3Constant>(sizeof(F3Constant));
  if (made) made->m_x = x, made->m_y = y, made->m_z = z;
  return made;
}

F3Constant* F3Constant::Create(const F3Channel* channel) {
  static constexpr Timestamp kStart{0.0f, 0, 1, 0.0f};
  float values[3];
  bool constant = true;
  for (int i = 0; i < 3; ++i) {
    Evaluator* axis = const_cast<Evaluator*>(channel->Axis(i));
    // Optimize may hand back the axis itself or a different channel. Just the latter is ours to
    // free, hence the comparison with axis below.
    Evaluator* best = axis->Optimize();
    // The value is read before best is freed, and the free comes before the early return, so
    // neither path reads a freed channel or leaves one behind.
    constant = constant && best->IsConstant();
    if (constant) best->Evaluate(kStart, &values[i]);
    // The axis results are only asked; the vector channel optimises its axes again if need be.
    if (best != axis) ChannelOps::FreeChannel(best);
    if (!constant) return nullptr;
  }
  return Create(values[0], values[1], values[2]);
}

// --- F1Linear

const void* F1Linear::ClassOperations() { return &kF1LinearOperations; }
F1Linear* F1Linear::Substitution() { return Substitute(this); }

bool F1Linear::operator==(const F1Linear& other) const {
  return Within(m_a, other.m_a) && Within(m_a + m_b, other.m_a + other.m_b);
}

// Looks at the slope alone, the change over one second. The comparison is strict, so a slope equal
// to the tolerance still counts as movement.
bool F1Linear::IsConstant() const { return std::fabs(m_b) < Tolerance(); }

F1Linear* F1Linear::Create(float a, float b) {
  F1Linear* made = NewChannel<F1Linear>(sizeof(F1Linear));
  if (made) made->m_a = a, made->m_b = b;
  return made;
}

F1Linear* F1Linear::Create(const F1Channel* channel) {
  const KeyList* keys = KeyList::GetCurrent();
  const uint32_t count = channel->KeyCount();
  if (!keys || count == 0 || keys->GetCount() != count) return nullptr;
  const float first = channel->Value(0);
  const float last = channel->Value(count - 1);
  for (uint32_t key = 0; key < count; ++key) {
    // Tests the same pair that is stored, a = first and b = last - first, with the key list's
    // entry as the time: from 2 to 6, a key at 0.25 has to be near 3. A single key gives b = 0.
    const float error = std::fabs(channel->Value(key) - (first + (last - first) * keys->Get(key)));
    if (!(error <= Tolerance())) return nullptr;
  }
  return Create(first, last - first);
}

// --- F1Cubic

const void* F1Cubic::ClassOperations() { return &kF1CubicOperations; }
F1Cubic* F1Cubic::Substitution() { return Substitute(this); }

bool F1Cubic::operator==(const F1Cubic& other) const {
  return Within(m_c3, other.m_c3) && Within(m_c2, other.m_c2) && Within(m_c1, other.m_c1) && Within(m_c0, other.m_c0);
}

void F1Cubic::Evaluate(const Timestamp& at, float* out) const {
  const float t = at.time;
  // Nested form of the polynomial: coefficients 1, 2, 3, 4 at t = 2 give ((1 * 2 + 2) * 2 + 3) * 2
  // + 4 = 26.
  out[0] = ((m_c3 * t + m_c2) * t + m_c1) * t + m_c0;
}

// c0 is left out because it shifts the value without making it vary.
bool F1Cubic::IsConstant() const {
  return std::fabs(m_c3) < Tolerance() && std::fabs(m_c2) < Tolerance() && std::fabs(m_c1) < Tolerance();
}

// --- F1Quant8 and F1Quant16

template <>
const char* F1Quant8::ClassName() {
  return "Dornal::Character::F1Quant8";
}
template <>
const char* F1Quant16::ClassName() {
  return "Dornal::Character::F1Quant16";
}
template <>
const void* F1Quant8::ClassOperations() {
  return &kF1Quant8Operations;
}
template <>
const void* F1Quant16::ClassOperations() {
  return &kF1Quant16Operations;
}
// The codes start at byte 14, right behind the key count, and one padding byte follows them: 5
// keys take 5 + 15 = 20 bytes. Code and SetCode use the same 14, so these must change together.
template <>
uint32_t F1Quant8::Sizing(uint32_t count) {
  return count + 15;
}
template <>
uint32_t F1Quant16::Sizing(uint32_t count) {
  return 2 * count + 14;
}

template <class CodeT>
F1Quant<CodeT>* F1Quant<CodeT>::Substitution() {
  return Substitute(this);
}

// Reads straight from the bytes behind the header, in big-endian order; key must be below m_count.
template <class CodeT>
uint32_t F1Quant<CodeT>::Code(uint32_t key) const {
  return corelib::LoadBE<CodeT>(reinterpret_cast<const unsigned char*>(this) + 14 + sizeof(CodeT) * size_t(key));
}

template <class CodeT>
void F1Quant<CodeT>::SetCode(uint32_t key, uint32_t code) {
  corelib::StoreBE<CodeT>(reinterpret_cast<unsigned char*>(this) + 14 + sizeof(CodeT) * size_t(key), CodeT(code));
}

template <class CodeT>
bool F1Quant<CodeT>::operator==(const F1Quant& other) const {
  // The counts are compared first, which keeps the loop below inside both objects' codes.
  if (m_count != other.m_count || float(m_offset) != float(other.m_offset) || float(m_step) != float(other.m_step))
    return false;
  for (uint32_t key = 0; key < m_count; ++key)
    if (Code(key) != other.Code(key)) return false;
  return true;
}

template <class CodeT>
void F1Quant<CodeT>::Evaluate(const Timestamp& at, float* out) const {
  const uint32_t count = m_count;
  // Without keys there is no last key for LastKeyAtMost to settle on and no code to read, so this
  // case has to leave first.
  if (count == 0) {
    out[0] = 0.0f;
    return;
  }
  const float p = m_offset + m_step * float(Code(LastKeyAtMost(at.key0, count)));
  const float q = m_offset + m_step * float(Code(LastKeyAtMost(at.key1, count)));
  // With offset 1, step 0.5, codes 2 and 6 and fraction 0.25, p is 2, q is 4 and the result 2.5.
  out[0] = p + at.fraction * (q - p);
}

// Looks for a grid the values lie on, so that they can be coded with little or no error. It sorts
// the values, takes the gaps between neighbours, sorts those, and takes the smallest difference
// between neighbouring gaps. Values 0, 1, 3, 7 have gaps 1, 2, 4 and differences 1, 2, so the step
// is 1 and the codes are 0, 1, 3, 7.
template <class CodeT>
float F1Quant<CodeT>::AlternateStep(const F1Channel& channel, float& min, float& max) {
  if constexpr (sizeof(CodeT) == 2) MinMax(channel, min, max);
  const float step = (max - min) * std::bit_cast<float>(QuantWidth<CodeT>::kUnitBits);
  const uint32_t count = channel.KeyCount();
  // Two values have a single gap and so no difference of gaps; the plain range step serves them.
  if (count <= 2) return step;
  std::vector<float> values(count);
  for (uint32_t key = 0; key < count; ++key) values[key] = channel.Value(key);
  std::sort(values.begin(), values.end());
  std::vector<float> first(count - 1);
  for (uint32_t i = 0; i + 1 < count; ++i) first[i] = values[i + 1] - values[i];
  std::sort(first.begin(), first.end());
  std::vector<float> second(count - 2);
  for (uint32_t i = 0; i + 2 < count; ++i) second[i] = first[i + 1] - first[i];
  std::sort(second.begin(), second.end());
  float alternate = std::fabs(second.front());
  // Two equal gaps make the smallest difference 0, and the smallest gap is used: 0, 2, 4 gives 2.
  // If values repeat as well, that gap is also 0 and the range step below wins.
  if (alternate == 0.0f) alternate = std::fabs(first.front());
  // Never finer than the range spread over the codes, since with a smaller step the largest value
  // would need a code beyond the width.
  return alternate < step ? step : alternate;
}

template <class CodeT>
F1Quant<CodeT>* F1Quant<CodeT>::Create(const F1Channel* channel) {
  const uint32_t count = channel->KeyCount();
  if (count == 0) return nullptr;
  float min, max;
  MinMax(*channel, min, max);
  float step, inverse;
  if constexpr (sizeof(CodeT) == 1) {
    step = AlternateStep(*channel, min, max);
    inverse = 1.0f / step;
  } else {
    const float range = max - min;
    step = range * std::bit_cast<float>(QuantWidth<CodeT>::kUnitBits);
    // All values equal: every code is 0.
    inverse = range > 0.0f ? 65535.0f / range : 0.0f;
    // The range step places max at code 65535. The grid step is tried just when rounding to that
    // spacing misses some key by more than the tolerance.
    if (!WithinMaxError<CodeT>(*channel, min, step, inverse)) {
      step = AlternateStep(*channel, min, max);
      inverse = 1.0f / step;
    }
  }
  // Decides on the step finally chosen, before anything is allocated, so a refusal has nothing to
  // free.
  if (!WithinMaxError<CodeT>(*channel, min, step, inverse)) return nullptr;
  F1Quant* made = NewChannel<F1Quant>(Sizing(count));
  if (!made) return nullptr;
  made->m_offset = min;
  made->m_step = step;
  made->m_count = uint16_t(count);
  // Uses the same offset and inverse as the check above, so the codes written are the ones whose
  // error was measured.
  for (uint32_t key = 0; key < count; ++key) made->SetCode(key, CodeOf<CodeT>(channel->Value(key), min, inverse));
  return made;
}

// The member bodies live in this file, so both widths are instantiated here for other files to
// link against. This must stay below the explicit specialisations above.
template struct F1Quant<uint8_t>;
template struct F1Quant<uint16_t>;

}  // namespace Dornal::Character
