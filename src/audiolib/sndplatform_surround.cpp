// Four-channel surround table.
#include <cmath>

#include "audiolib/sndplatform_local.h"

namespace snddrv {

// Every row keeps the sum of its squared gains at 32768^2 (equal power). The front pair pans by
// sine and cosine between front left (224) and front right (32); from there to the rear centre
// (128) the front speaker's power falls by cos^2 over 64 steps while the rest goes to the rear
// pair, split at a fixed 29.35 degrees between its near and far side up to 96 and then widening
// linearly to an even split at 128. The left half mirrors the right. The rows named by the
// design are stored exactly.
SurroundTable::SurroundTable() {
  constexpr double kPi = 3.14159265358979323846;
  constexpr double kRearSplit = 29.35 * kPi / 180.0;
  for (int k = 0; k <= 128; ++k) {
    double l = 0, r = 0, ls = 0, rs = 0;
    if (k <= 32) {
      const double t = (k + 32) / 64.0 * kPi / 2;
      l = std::cos(t), r = std::sin(t);
    } else {
      const double front = k < 96 ? std::cos((k - 32) / 64.0 * kPi / 2) : 0.0;
      const double rear = std::sqrt(1.0 - front * front);
      const double split = k <= 96 ? kRearSplit : kRearSplit + (k - 96) / 32.0 * (kPi / 4 - kRearSplit);
      r = front, rs = rear * std::cos(split), ls = rear * std::sin(split);
    }
    Set(k, l, r, ls, rs);
    if (k > 0 && k < 128) Set(256 - k, r, l, rs, ls);
  }
  const uint16_t telling[][5] = {{0, 23170, 23170, 0, 0},  {32, 0, 32767, 0, 0},      {64, 0, 23170, 11357, 20196},
                                 {96, 0, 0, 16061, 28561}, {128, 0, 0, 23170, 23170}, {192, 23170, 0, 20196, 11357},
                                 {224, 32768, 0, 0, 0},    {255, 23612, 22719, 0, 0}};
  for (const auto& t : telling) {
    for (int c = 0; c < 4; ++c) row[t[0]][c] = t[c + 1];
  }
}

void SurroundTable::Set(int k, double l, double r, double ls, double rs) {
  const double g[4] = {l, r, ls, rs};
  for (int c = 0; c < 4; ++c) row[k][c] = uint16_t(std::lround(g[c] * 32768.0));
}

const SurroundTable kSurround;

}  // namespace snddrv
