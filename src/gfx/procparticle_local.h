// What the procedural particle system's update and drawing halves share: the particle random
// generator, the module state and small vector arithmetic. Only src/gfx/procparticle*.cpp
// include it.
#pragma once

#include <bit>
#include <cstdint>

#include "corelib/math_matrix.h"
#include "corelib/math_vector.h"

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

namespace psmath {

inline CVector3 Add(const CVector3& a, const CVector3& b) { return CVector3(a.x + b.x, a.y + b.y, a.z + b.z); }
inline CVector3 Sub(const CVector3& a, const CVector3& b) { return CVector3(a.x - b.x, a.y - b.y, a.z - b.z); }
inline CVector3 Scale(const CVector3& a, float s) { return CVector3(a.x * s, a.y * s, a.z * s); }
inline CVector3 Mul(const CVector3& a, const CVector3& b) { return CVector3(a.x * b.x, a.y * b.y, a.z * b.z); }
inline CVector3 Cross(const CVector3& a, const CVector3& b) {
  return CVector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
// a + (b - a) x r per axis, each axis with its own r.
inline CVector3 Lerp3(const CVector3& a, const CVector3& b, float rx, float ry, float rz) {
  return CVector3(a.x + (b.x - a.x) * rx, a.y + (b.y - a.y) * ry, a.z + (b.z - a.z) * rz);
}
inline CVector3 Row(const CMatrix& m, int row) { return CVector3(m.m[row][0], m.m[row][1], m.m[row][2]); }
// v x m for a point (the matrix's position added).
inline CVector3 TransformPoint(const CVector3& v, const CMatrix& m) {
  return CVector3(v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + m.m[3][0],
                  v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + m.m[3][1],
                  v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + m.m[3][2]);
}
// v x m for a direction (rotation and scale only).
inline CVector3 TransformVector(const CVector3& v, const CMatrix& m) {
  return CVector3(v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
                  v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
                  v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]);
}

}  // namespace psmath
