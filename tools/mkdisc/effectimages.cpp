/*
 * Computes small RGBA pictures texel by texel and a mesh from a few boxes, and returns each as
 * finished file bytes. Both pictures go through OneImageArchive, which encodes the texels and
 * wraps them as a single named image. No input is read and the noise starts from a fixed seed, so
 * the same bytes come out each time.
 */
#include "mkdisc/effectimages.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "writers/boxmesh.h"
#include "writers/gxtexture.h"
#include "writers/shpg.h"

namespace mkdisc {

namespace {

constexpr uint32_t kFormatRGBA8 = 0x6;
constexpr uint8_t kShapeIdRGBA8 = 0x16;

// The pixels must hold side x side texels of four bytes each, row by row; width and height are
// both set to side.
std::vector<uint8_t> OneImageArchive(const char* name, const std::vector<uint8_t>& rgba, int side) {
  tools::ShpgImage image;
  image.name = name;
  image.id = kShapeIdRGBA8;
  image.width = image.height = side;
  image.pixels = tools::EncodeGXTexture(kFormatRGBA8, rgba, side, side);
  return tools::WriteShpg({image});
}

// Clamping comes first so that the cast cannot overflow; adding 0.5 rounds to the nearest step, so
// 0.5 gives 128.
uint8_t Byte(float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

}  // namespace

std::vector<uint8_t> ShadowImageArchive() {
  constexpr int kSide = 32;
  std::vector<uint8_t> rgba;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const float dx = (float(x) + 0.5f) / kSide * 2.0f - 1.0f, dy = (float(y) + 0.5f) / kSide * 2.0f - 1.0f;
      // Full cover in the middle, none from 0.9 of the way to the edge: the clamped rim stays clear.
      const float r = std::sqrt(dx * dx + dy * dy) / 0.9f;
      // A smooth curve, flat at both ends: at r = 0.5 it gives 1 - 0.25 * 2 = 0.5.
      const float cover = r >= 1.0f ? 0.0f : 1.0f - r * r * (3.0f - 2.0f * r);
      rgba.insert(rgba.end(), {0, 0, 0, Byte(cover)});
    }
  return OneImageArchive("shdw", rgba, kSide);
}

std::vector<uint8_t> BulletHoleImageArchive() {
  constexpr int kSide = 64, kCell = kSide / 2;
  // Per variant: the hole's radius and the ring's, both as shares of half a cell.
  constexpr float kHole[4] = {0.30f, 0.22f, 0.36f, 0.26f};
  constexpr float kRing[4] = {0.62f, 0.55f, 0.75f, 0.68f};
  std::vector<uint8_t> rgba;
  uint32_t seed = 0x0DECA1u;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      // The cells are numbered row by row: x = 40, y = 10 falls in variant 1.
      const int variant = (y / kCell) * 2 + x / kCell;
      const float dx = (float(x % kCell) + 0.5f) / kCell * 2.0f - 1.0f;
      const float dy = (float(y % kCell) + 0.5f) / kCell * 2.0f - 1.0f;
      // Stepped for each texel, clear ones included; the unsigned arithmetic wraps by design. The
      // top 24 bits give a grain between 0 and 1.
      seed = seed * 1664525u + 1013904223u;
      const float grain = float(seed >> 8) / float(1u << 24);
      // The ring's edge is ragged: chips of the surface around the strike.
      const float ring = kRing[variant] * (0.85f + 0.3f * grain);
      const float r = std::sqrt(dx * dx + dy * dy);
      if (r < kHole[variant]) {
        const uint8_t dark = uint8_t(20 + 20 * grain);
        rgba.insert(rgba.end(), {dark, dark, dark, 255});
      } else if (r < ring) {
        // The ring shrinks to 0.85 of its radius at the least, 0.4675 for the second variant,
        // which still exceeds the hole's 0.22, so the divisor stays positive in all four.
        const float fade = (r - kHole[variant]) / (ring - kHole[variant]);
        const uint8_t pale = uint8_t(70 + 60 * fade);
        rgba.insert(rgba.end(), {pale, pale, uint8_t(pale - 8), Byte(1.0f - fade * fade)});
      } else {
        rgba.insert(rgba.end(), {0, 0, 0, 0});
      }
    }
  return OneImageArchive("hole", rgba, kSide);
}

std::vector<uint8_t> RifleFlashMesh() {
  constexpr float kHalfLength = 0.03f, kHalfSide = 0.007f;
  const std::array<uint8_t, 4> flame = {126, 108, 42, 255};  // halved: the member doubles it
  // Each box runs from -0.03 to 0.03 along one axis, so the three cross at the origin.
  const std::vector<tools::BoxPiece> star = {
      {{0.0f, -kHalfLength, 0.0f}, {0.0f, kHalfLength, 0.0f}, kHalfSide, kHalfSide, flame},
      {{-kHalfLength, 0.0f, 0.0f}, {kHalfLength, 0.0f, 0.0f}, kHalfSide, kHalfSide, flame},
      {{0.0f, 0.0f, -kHalfLength}, {0.0f, 0.0f, kHalfLength}, kHalfSide, kHalfSide, flame}};
  return tools::WriteBoxMesh(star, {});
}

}  // namespace mkdisc
