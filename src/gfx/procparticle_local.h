// What the procedural particle system's update and drawing halves share: the particle random
// generator, the module state and small vector arithmetic. Only src/gfx/procparticle*.cpp and
// the particle-system volumes, which draw from a generator of the same kind, include it.
#pragma once

#include <bit>
#include <cstdint>

#include "corelib/math_matrix.h"
#include "corelib/math_vector.h"
#include "gfx/vecmath.h"

namespace QelGL {
class DrawTextured;
class GeoPrimState;
}  // namespace QelGL

// The one generator every particle draw uses. The state steps as a linear congruence; the value
// drawn is a float in [1, 2) made from the state's low 23 bits, and that float's bits are the
// next state, so a float seed and a state are the same thing.
struct ParticleRandom {
  uint32_t state;

  // The next value in [1, 2).
  float NextRaw() {
    const uint32_t s = state * 0x41C64E6Du + 0x3039u;
    state = (s & 0x007FFFFFu) | 0x3F800000u;
    return std::bit_cast<float>(state);
  }
  // The next value in [0, 1).
  float Next() { return NextRaw() - 1.0f; }
  void Skip(uint32_t draws) {
    for (uint32_t i = 0; i < draws; ++i) NextRaw();
  }
  static ParticleRandom FromSeed(float seed) { return {std::bit_cast<uint32_t>(seed)}; }
  float AsSeed() const { return std::bit_cast<float>(state); }
};

namespace PSD {

// Draws per particle: life, two colours, position, velocity, size, rotation, spin.
inline constexpr uint32_t kDrawsPerParticle = 12;
// State-based particles keep position and velocity in their records.
inline constexpr uint32_t kDrawsPerStateParticle = 6;

extern bool g_bReadyParticle;
extern ParticleRandom g_CurrentSeed;
extern ParticleRandom g_StateBasedSeed;
extern QelGL::DrawTextured* g_pDrawTextured;
extern QelGL::GeoPrimState* g_pStateObj;

}  // namespace PSD
