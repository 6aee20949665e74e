#pragma once
// Writes channels of animation and skeleton blocks in any of their stored forms: raw, or
// compressed by the game's own encoders (each raw channel is built in memory, optimised, and the
// codec it picks is written), or any channel object already in memory (including the stored-only
// forms, made with MakeF1Cubic and MakeF4Smallest3). Equal channel objects are written once.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "character/evaluator.h"
#include "writers/inplaceblock.h"
#include "writers/rawchannel.h"

namespace Dornal::Character {
struct KeyList;
}

namespace tools {

enum class ChannelForm { kRaw, kCompressed };

// A channel object in memory below 4 GiB, restored and ready to evaluate, freed with its owner.
struct ChannelDeleter {
  void operator()(Dornal::Character::Evaluator* channel) const;
};
using OwnedChannel = std::unique_ptr<Dornal::Character::Evaluator, ChannelDeleter>;

// Stored objects (as a block holds them, with offsets from their own start) restored in memory;
// the root is the object at offset 4. Null on failure.
class RestoredObjects {
 public:
  explicit RestoredObjects(const std::vector<uint8_t>& bytes);
  ~RestoredObjects();
  RestoredObjects(const RestoredObjects&) = delete;
  RestoredObjects& operator=(const RestoredObjects&) = delete;

  Serializable* Root() const { return m_root; }
  bool Holds(const void* object) const;

 private:
  uint8_t* m_block = nullptr;
  size_t m_size = 0;
  Serializable* m_root = nullptr;
};

OwnedChannel MakeF1Cubic(float c3, float c2, float c1, float c0);
// ranges: x, y, z, w as fractions of 65535; words as stored (dropped index in bits 31-30).
OwnedChannel MakeF4Smallest3(const std::array<uint16_t, 4>& ranges, const std::vector<uint32_t>& words);

class ChannelWriter {
 public:
  ChannelWriter(InPlaceBlockWriter& out, ChannelForm form) : m_out(out), m_raw(out), m_form(form) {}

  // Each returns the channel object's offset. Compressed linear channels are fitted against the
  // current key list (Dornal::Character::KeyList::SetCurrent).
  size_t F1(const std::vector<float>& values);
  size_t F3(const std::vector<float>& x, const std::vector<float>& y, const std::vector<float>& z);
  size_t F4(const std::vector<RotationKey>& keys);
  // Any channel in memory, as it stands (a vector channel with its axes).
  size_t Write(const Dornal::Character::Evaluator& channel);
  // A vector channel of three scalar channels in memory.
  size_t Vector(const Dornal::Character::Evaluator* const axes[3]);

 private:
  size_t Compressed(const std::vector<uint8_t>& raw);

  InPlaceBlockWriter& m_out;
  RawChannelWriter m_raw;
  ChannelForm m_form;
  // Spelled out rather than the vector's own <=>, whose inlined memcmp draws a false bounds
  // warning from the optimiser.
  struct BytesLess {
    bool operator()(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) const {
      return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
    }
  };
  std::map<std::vector<uint8_t>, size_t, BytesLess> m_written;
};

}  // namespace tools
