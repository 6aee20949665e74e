#pragma once
// The compressed rotation channels: one quaternion; one axis and a signed half-angle sine per
// key; the three smallest components and the dropped one's index per key; three named components
// packed in 10, 11 and 11 bits per key with the fourth rebuilt. Every one but the constant
// interpolates its two decoded keys as the raw channel does. Encoders (Create) return a new
// channel or null; what they make is freed with ChannelOps::FreeChannel by whoever asked for it.

#include <cstdint>

#include "character/evaluator.h"
#include "character/rawchannels.h"

namespace Dornal::Character {

// Stored: class id, x, y, z, w as signed 16-bit fractions of 32767.
struct F4Constant : Evaluator {
  be<int16_t> m_q[4];

  static const char* ClassName() { return "Dornal::Character::F4Constant"; }
  static const void* ClassOperations();
  void Serialize(Serialize::In&) {}
  F4Constant* Substitution();
  bool operator==(const F4Constant& other) const;
  // The stored quaternion as it is, not normalised, whatever the time.
  void Evaluate(const Timestamp&, float* out) const;
  bool IsConstant() const { return true; }

  static F4Constant* Create(int16_t x, int16_t y, int16_t z, int16_t w);
  // When every key holds the same four integers.
  static F4Constant* Create(const F4Channel* channel);
};

// Stored: class id, axis x, y, z (signed fractions of 32767, not necessarily of unit length), key
// count, one signed fraction of 32767 per key (the sine of half the angle about the axis), two
// bytes of padding.
struct F4SingleAxis : Evaluator {
  be<int16_t> m_axis[3];
  be<uint16_t> m_count;

  static const char* ClassName() { return "Dornal::Character::F4SingleAxis"; }
  static const void* ClassOperations();
  void Serialize(Serialize::In&) {}
  uint32_t SizeOf() const { return 2 * uint32_t(m_count) + 14; }
  F4SingleAxis* Substitution();
  bool operator==(const F4SingleAxis& other) const;
  uint32_t KeyCount() const { return m_count; }
  int16_t Code(uint32_t key) const;
  void Decode(uint32_t key, float* q) const;
  void Evaluate(const Timestamp& at, float* out) const;

  // When every key turns about one axis (within about 0.26 degrees of the keys' mean axis).
  static F4SingleAxis* Create(const F4Channel* channel);
};

// Stored: class id, ranges of x, y, z and w (unsigned fractions of 65535), key count, padding,
// per key one word: the dropped component's index in bits 31-30, the others' 10-bit codes in x,
// y, z, w order. No encoder makes one; stored ones are read.
struct F4Smallest3 : Evaluator {
  be<uint16_t> m_range[4];
  be<uint16_t> m_count;
  be<uint16_t> m_padding;

  static const char* ClassName() { return "Dornal::Character::F4Smallest3"; }
  static const void* ClassOperations();
  void Serialize(Serialize::In&) {}
  uint32_t SizeOf() const { return 4 * uint32_t(m_count) + 16; }
  F4Smallest3* Substitution();
  bool operator==(const F4Smallest3& other) const;
  uint32_t KeyCount() const { return m_count; }
  uint32_t Word(uint32_t key) const;
  void Decode(uint32_t key, float* q) const;
  void Evaluate(const Timestamp& at, float* out) const;
};

// Stored: class id, ranges R1, R2, R3 of the three stored components (unsigned fractions of
// 65535), key count, per key one word: the first component in bits 31-22, the second in 21-11,
// the third in 10-0. The component at index kRebuilt (0 = x .. 3 = w) is rebuilt, never negative;
// the forms that store w keep it non-negative.
template <int kRebuilt>
struct F4Store : Evaluator {
  be<uint16_t> m_range[3];
  be<uint16_t> m_count;

  static const char* ClassName();
  static const void* ClassOperations();
  void Serialize(Serialize::In&) {}
  uint32_t SizeOf() const { return 4 * uint32_t(m_count) + 12; }
  F4Store* Substitution();
  bool operator==(const F4Store& other) const;
  uint32_t KeyCount() const { return m_count; }
  uint32_t Word(uint32_t key) const;
  void Decode(uint32_t key, float* q) const;
  void Evaluate(const Timestamp& at, float* out) const;

  // When the rebuilt component is the largest in magnitude in every key (ties accepted).
  static F4Store* Create(const F4Channel* channel);

 private:
  void SetWord(uint32_t key, uint32_t word);
};
using F4StoreXYZ = F4Store<3>;
using F4StoreYZW = F4Store<0>;
using F4StoreXZW = F4Store<1>;
using F4StoreXYW = F4Store<2>;

}  // namespace Dornal::Character
