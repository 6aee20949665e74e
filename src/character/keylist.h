#pragma once
// The key frame times of a stored animation.

#include <bit>
#include <cstdint>

#include "character/evaluator.h"
#include "system/serialize.h"

namespace Dornal::Character {

// Key frames are numbered at 30 per second: a key's time is its frame x 0.033333335 s.
inline constexpr float kKeyTime = std::bit_cast<float>(0x3D088889u);

// Stored: class id, key count n (16 bits, at least 1), n frame numbers (16 bits, strictly
// increasing).
struct KeyList : Serializable {
  be<uint16_t> m_count;

  static const char* ClassName() { return "Dornal::Character::KeyList"; }
  // Refuses a list without keys or whose frames do not increase (evaluation relies on both).
  void Serialize(Serialize::In& in);
  uint32_t SizeOf() const { return 2 * uint32_t(m_count) + 6; }
  KeyList* Substitution();
  // Same count and the same frame numbers.
  bool operator==(const KeyList& other) const;

  uint32_t GetCount() const { return m_count; }
  uint16_t GetFrame(uint32_t key) const;
  // The time of key k in seconds.
  float Get(uint32_t key) const { return float(GetFrame(key)) * kKeyTime; }
  // The timestamp of a time: the keys around it and the fraction between them, in [0, 1].
  void Get(float time, Evaluator::Timestamp& at) const;

  // The key list the encoders fit linear channels against; the writer of an animation makes its
  // own list current while it compresses that animation's channels.
  static const KeyList* GetCurrent() { return g_pCurrent; }
  static void SetCurrent(const KeyList* list) { g_pCurrent = list; }

 private:
  static inline const KeyList* g_pCurrent = nullptr;
};

}  // namespace Dornal::Character
