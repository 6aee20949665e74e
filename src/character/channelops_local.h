#pragma once
// Inside the character module: what every channel class shares to build its table of operations,
// to allocate the channels its encoder makes and to read its keys safely.

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "character/evaluator.h"
#include "system/alloc.h"

namespace Dornal::Character::ChannelOps {

// The scalar codecs' tolerance: g_compressionToleranceScalar x 0.001, taken once.
float Tolerance();

// A key past the last reads the last; callers handle a channel without keys first.
inline uint32_t LastKeyAtMost(uint32_t key, uint32_t count) { return key < count ? key : count - 1; }

// The low `bits` bits of the truncation towards zero of f; a value that is not a number, or too
// large for any code, gives a code that the caller's error test refuses rather than an undefined
// conversion.
inline uint32_t TruncateToWidth(float f, unsigned bits) {
  if (!(std::fabs(f) < 1.0e12f)) return 0;
  return uint32_t(int64_t(f)) & ((uint32_t(1) << bits) - 1);
}

// The square root of a rotation's rebuilt component: exact, with a negative argument (which only
// corrupt data give) taken as 0 so that no decoded component is not a number.
inline float RebuiltComponent(float oneMinusSquares) {
  return oneMinusSquares > 0.0f ? std::sqrt(oneMinusSquares) : 0.0f;
}

// A channel of `size` bytes made by an encoder: zero-filled memory below 4 GiB (a vector
// channel's 32-bit slots may hold it), its class record installed. Null when memory runs out.
template <class T>
T* NewChannel(uint32_t size) {
  void* memory = ZNK_alloc(ZNK_LABEL, (size + 3) & ~3u, ZNK_ALLOC_STD);
  if (!memory) return nullptr;
  if (!RegisterSerializable<T>::s_record->Restore(static_cast<Serializable*>(memory))) {
    ZNK_free(memory);
    return nullptr;
  }
  return static_cast<T*>(memory);
}

// Frees a channel an encoder made.
inline void FreeChannel(Evaluator* channel) { ZNK_free(channel); }

template <class T>
constexpr bool kOwnOptimize = !std::is_same_v<decltype(&T::Optimize), decltype(&Evaluator::Optimize)>;
template <class T>
constexpr bool kOwnIsConstant = !std::is_same_v<decltype(&T::IsConstant), decltype(&Evaluator::IsConstant)>;
template <class T>
constexpr bool kOwnFitsKeys = !std::is_same_v<decltype(&T::FitsKeys), decltype(&Evaluator::FitsKeys)>;

// The table of a channel class: its Evaluate; its own Optimize, IsConstant and FitsKeys where it
// declares them, else the base behaviours (itself, not constant); a class with a KeyCount fits a
// list of exactly that many keys, one without keys fits any.
template <class T>
constexpr Evaluator::Operations MakeOperations(Evaluator::Family family) {
  return Evaluator::Operations{
      family,
      [](const Evaluator& self, const Evaluator::Timestamp& at, float* out) {
        static_cast<const T&>(self).Evaluate(at, out);
      },
      [](Evaluator& self) -> Evaluator* {
        if constexpr (kOwnOptimize<T>) {
          return static_cast<T&>(self).Optimize();
        } else {
          return &self;
        }
      },
      [](const Evaluator& self) -> bool {
        if constexpr (kOwnIsConstant<T>) {
          return static_cast<const T&>(self).IsConstant();
        } else {
          return false;
        }
      },
      [](const Evaluator& self, uint32_t count) -> bool {
        if constexpr (kOwnFitsKeys<T>) {
          return static_cast<const T&>(self).FitsKeys(count);
        } else if constexpr (requires(const T& t) { t.KeyCount(); }) {
          return static_cast<const T&>(self).KeyCount() == count;
        } else {
          return true;
        }
      },
  };
}

}  // namespace Dornal::Character::ChannelOps
