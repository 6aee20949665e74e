#pragma once
// The uncompressed channels: a float per key (F1Channel), three scalar channels for x, y and z
// (F3Channel) and a quaternion of four 16-bit fractions per key (F4Channel).

#include <cstdint>

#include "character/evaluator.h"

namespace Dornal::Character {

// Stored: class id, key count (16 bits), padding, one float per key.
struct F1Channel : Evaluator {
  be<uint16_t> m_count;
  be<uint16_t> m_padding;

  static const char* ClassName() { return "Dornal::Character::F1Channel"; }
  static const void* ClassOperations();
  void Serialize(Serialize::In&) {}
  uint32_t SizeOf() const { return 4 * uint32_t(m_count) + 8; }
  F1Channel* Substitution();
  // Same key count and every pair of values within the scalar tolerance.
  bool operator==(const F1Channel& other) const;

  uint32_t KeyCount() const { return m_count; }
  float Value(uint32_t key) const;
  // Linear between the two keys; a key past the last reads the last, and a channel without
  // keys gives 0.
  void Evaluate(const Timestamp& at, float* out) const;
  Evaluator* Optimize();
};

// Stored: class id, then the offsets of the x, y and z scalar channels.
struct F3Channel : Evaluator {
  Ptr32<Serializable> m_axes[3];

  static const char* ClassName() { return "Dornal::Character::F3Channel"; }
  static const void* ClassOperations();
  void Serialize(Serialize::In& in);
  uint32_t SizeOf() const { return 16; }
  F3Channel* Substitution();
  // Never: vector channels are shared by their axes, not as a whole.
  bool operator==(const F3Channel&) const { return false; }

  const Evaluator* Axis(int i) const { return static_cast<const Evaluator*>(m_axes[i].get()); }
  // When every axis does.
  bool FitsKeys(uint32_t count) const;
  // x, y, z and 1.0.
  void Evaluate(const Timestamp& at, float* out) const;
  Evaluator* Optimize();
};

// Stored: class id, key count (16 bits), per key x, y, z, w as signed 16-bit fractions of 32767,
// two bytes of padding.
struct F4Channel : Evaluator {
  be<uint16_t> m_count;

  static const char* ClassName() { return "Dornal::Character::F4Channel"; }
  static const void* ClassOperations();
  void Serialize(Serialize::In&) {}
  uint32_t SizeOf() const { return 8 * uint32_t(m_count) + 8; }
  F4Channel* Substitution();
  // Same key count and the same integers in every key.
  bool operator==(const F4Channel& other) const;

  uint32_t KeyCount() const { return m_count; }
  int16_t Component(uint32_t key, int i) const;
  // The decoded components of one key.
  void Get(uint32_t key, float& x, float& y, float& z, float& w) const;
  // Normalised linear interpolation, towards the second key negated when the two lie in
  // opposite hemispheres. Keys past the last read the last; no keys gives the identity.
  void Evaluate(const Timestamp& at, float* out) const;
  Evaluator* Optimize();
};

// The interpolation every rotation codec uses once its two keys are decoded.
void InterpolateRotation(const float q0[4], const float q1[4], float fraction, float* out);

}  // namespace Dornal::Character
