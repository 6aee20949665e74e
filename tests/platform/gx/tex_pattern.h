#pragma once
// Small pictures the texture tests encode and decode.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace gxtest {

// A picture with colour and alpha ramps, a few flat colours and a transparent corner.
inline std::vector<uint8_t> Pattern(uint32_t w, uint32_t h) {
  std::vector<uint8_t> p(static_cast<size_t>(w) * h * 4);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* c = &p[(static_cast<size_t>(y) * w + x) * 4];
      c[0] = static_cast<uint8_t>(x * 255 / (w - 1));
      c[1] = static_cast<uint8_t>(y * 255 / (h - 1));
      c[2] = static_cast<uint8_t>(((x / 2 + y / 2) & 1) ? 200 : 40);
      c[3] = static_cast<uint8_t>(x + y < 3 ? 0 : 255 - (y * 128 / h));
    }
  }
  return p;
}

// The same picture in grey levels (r = g = b), for the intensity formats.
inline std::vector<uint8_t> GreyPattern(uint32_t w, uint32_t h) {
  std::vector<uint8_t> p = Pattern(w, h);
  for (size_t i = 0; i < p.size(); i += 4) {
    uint8_t v = static_cast<uint8_t>((p[i] + p[i + 1]) / 2);
    p[i] = p[i + 1] = p[i + 2] = v;
  }
  return p;
}

// Largest difference of any channel of any texel; -1 when the sizes differ.
inline int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, bool colourOnly = false) {
  if (a.size() != b.size()) return -1;
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (colourOnly && i % 4 == 3) continue;
    worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  }
  return worst;
}

}  // namespace gxtest
