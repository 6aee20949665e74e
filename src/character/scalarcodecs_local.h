#pragma once
// The compressed scalar and vector channels: a constant, a line or a cubic over time, and the
// keys quantised to 8 or 16 bits between an offset and a step; a constant position. Encoders
// (Create) return a new channel or null when their codec does not reproduce every key within the
// tolerance; what they make is freed with ChannelOps::FreeChannel by whoever asked for it.

#include <cstdint>

#include "character/evaluator.h"
#include "character/rawchannels.h"

namespace Dornal::Character {

// Stored: class id, value.
struct F1Constant : Evaluator {
  be<float> m_value;

  static const char* ClassName() { return "Dornal::Character::F1Constant"; }
  static const void* ClassOperations();
  void Serialize(Serialize::In&) {}
  F1Constant* Substitution();
  bool operator==(const F1Constant& other) const;
  void Evaluate(const Timestamp&, float* out) const { out[0] = m_value; }
  bool IsConstant() const { return true; }

  static F1Constant* Create(float value);
  // The midpoint of the values when they all lie within the tolerance of each other.
  static F1Constant* Create(const F1Channel* channel);
};

// Stored: class id, x, y, z.
struct F3Constant : Evaluator {
  be<float> m_x, m_y, m_z;

  static const char* ClassName() { return "Dornal::Character::F3Constant"; }
  static const void* ClassOperations();
  void Serialize(Serialize::In&) {}
  F3Constant* Substitution();
  bool operator==(const F3Constant& other) const;
  // x, y, z and 1.0.
  void Evaluate(const Timestamp&, float* out) const;
  bool IsConstant() const { return true; }

  static F3Constant* Create(float x, float y, float z);
  // When each axis, optimised, is constant: the intermediate axis channels are freed.
  static F3Constant* Create(const F3Channel* channel);
};

// Stored: class id, a (the value at time 0), b (the change per second).
struct F1Linear : Evaluator {
  be<float> m_a, m_b;

  static const char* ClassName() { return "Dornal::Character::F1Linear"; }
  static const void* ClassOperations();
  void Serialize(Serialize::In&) {}
  F1Linear* Substitution();
  // a and the values at one second within the tolerance.
  bool operator==(const F1Linear& other) const;
  void Evaluate(const Timestamp& at, float* out) const { out[0] = m_b * at.time + m_a; }
  bool IsConstant() const;

  static F1Linear* Create(float a, float b);
  // Fitted from the first to the last key over the current key list's times (KeyList::GetCurrent);
  // null without a current list or when its key count is not the channel's.
  static F1Linear* Create(const F1Channel* channel);
};

// Stored: class id, c3, c2, c1, c0 of c3 t^3 + c2 t^2 + c1 t + c0, t in seconds. No encoder
// makes one; stored ones are read.
struct F1Cubic : Evaluator {
  be<float> m_c3, m_c2, m_c1, m_c0;

  static const char* ClassName() { return "Dornal::Character::F1Cubic"; }
  static const void* ClassOperations();
  void Serialize(Serialize::In&) {}
  F1Cubic* Substitution();
  bool operator==(const F1Cubic& other) const;
  void Evaluate(const Timestamp& at, float* out) const;
  bool IsConstant() const;
};

// Stored: class id, offset (the value of code 0), step (the value of one code unit), key count,
// one code per key (8 bits, then one byte of padding; or 16 bits).
template <class CodeT>
struct F1Quant : Evaluator {
  be<float> m_offset;
  be<float> m_step;
  be<uint16_t> m_count;

  static const char* ClassName();
  static const void* ClassOperations();
  void Serialize(Serialize::In&) {}
  uint32_t SizeOf() const { return Sizing(m_count); }
  static uint32_t Sizing(uint32_t count);
  F1Quant* Substitution();
  // Count, offset and step exactly, and every code.
  bool operator==(const F1Quant& other) const;
  uint32_t KeyCount() const { return m_count; }
  uint32_t Code(uint32_t key) const;
  // Linear between the two keys' values; a channel without keys gives 0.
  void Evaluate(const Timestamp& at, float* out) const;

  // The 8-bit form uses the alternate step at once; the 16-bit one tries range / 65535 first.
  static F1Quant* Create(const F1Channel* channel);
  // The step the encoder falls back to, from the values' smallest spacing (min and max are
  // recomputed by the 16-bit form).
  static float AlternateStep(const F1Channel& channel, float& min, float& max);

 private:
  void SetCode(uint32_t key, uint32_t code);
};
using F1Quant8 = F1Quant<uint8_t>;
using F1Quant16 = F1Quant<uint16_t>;

}  // namespace Dornal::Character
