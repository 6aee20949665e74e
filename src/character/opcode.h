#pragma once
// The 12-byte event record an animation operation carries: a frame at the playback rate, a kind
// and its arguments. The animation system itself reads two kinds (core pose and hold); every
// record that fires goes on to the animated object's handler.

#include <cstdint>

#include "corelib/memimage.h"

namespace Dornal::Character {

struct Opcode {
  // The current core pose becomes the argument; its low half also marks a playback's first and
  // last core poses.
  static constexpr uint16_t kCorePose = 0xC811;
  // A playback that carries one does not advance.
  static constexpr uint16_t kHold = 0xC813;

  be<uint16_t> m_frame;
  be<uint16_t> m_kind;
  be<uint16_t> m_argLow;
  be<uint16_t> m_argHigh;
  be<uint16_t> m_arg2;
  [[maybe_unused]] be<uint16_t> m_unused;

  uint32_t GetArgument() const { return uint32_t(m_argHigh) << 16 | m_argLow; }

  // What an animated object does with the records that fire.
  class Handler {
   public:
    virtual ~Handler() = default;
    virtual void HandleOpcode(Opcode& op) = 0;
  };
};
static_assert(sizeof(Opcode) == 12);

}  // namespace Dornal::Character
