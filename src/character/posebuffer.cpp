/*
 * Keeps one pose buffer for the run and hands out its address rounded up to 16.
 */
#include "character/posebuffer.h"

#include <cstdint>

namespace Dornal::Character {

float* PoseBuffer::Output() {
  static PoseBuffer s_output;
  static float* const s_aligned =
      reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(s_output.Data()) + 15) & ~uintptr_t(15));
  return s_aligned;
}

}  // namespace Dornal::Character
