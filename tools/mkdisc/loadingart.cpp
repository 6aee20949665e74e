// The loading pictures: each quarter of the start picture a shaded field of its own colour with a
// frame along the picture's outer edges, so the four meet as one framed picture; the bar a
// left-to-right ramp; the meter a sheet of 4 x 4 cells, cell f a dial with its needle at f
// twelfths of a turn.
#include "mkdisc/loadingart.h"

#include <cmath>
#include <string>

#include "writers/bigarchive.h"
#include "writers/gxtexture.h"
#include "writers/shpg.h"

namespace mkdisc {
namespace {

constexpr uint8_t kShapeRGBA8 = 0x16;
constexpr uint32_t kTextureFormatRGBA8 = 0x6;
constexpr int kQuarterSide = 64;
constexpr int kFrameWidth = 3;
constexpr int kBarWidth = 64, kBarHeight = 8;
constexpr int kMeterCell = 16, kMeterColumns = 4, kMeterFrames = 12;
constexpr double kArtPi = 3.14159265358979;

struct ArtRgb {
  uint8_t r, g, b;
};

class Picture {
 public:
  Picture(int width, int height) : m_width(width), m_height(height), m_rgba(size_t(width) * size_t(height) * 4, 0) {}
  void Set(int x, int y, ArtRgb c, uint8_t alpha = 255) {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
    uint8_t* p = &m_rgba[(size_t(y) * size_t(m_width) + size_t(x)) * 4];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = alpha;
  }
  std::vector<uint8_t> Shpg(const char* name) const {
    tools::ShpgImage image;
    image.name = name;
    image.id = kShapeRGBA8;
    image.width = m_width;
    image.height = m_height;
    image.pixels = tools::EncodeGXTexture(kTextureFormatRGBA8, m_rgba, m_width, m_height);
    return tools::WriteShpg({image}, "LOAD");
  }

 private:
  int m_width, m_height;
  std::vector<uint8_t> m_rgba;
};

uint8_t Scale(uint8_t v, double f) { return uint8_t(std::lround(double(v) * f)); }

// Quarter q (1 top right, 2 top left, 3 bottom left, 4 bottom right): the frame runs along the
// sides that are the whole picture's edges.
std::vector<uint8_t> Quarter(int q) {
  static constexpr ArtRgb kFields[] = {{150, 120, 70}, {90, 110, 70}, {70, 80, 100}, {120, 90, 80}};
  const bool right = q == 1 || q == 4, bottom = q == 3 || q == 4;
  Picture p(kQuarterSide, kQuarterSide);
  for (int y = 0; y < kQuarterSide; ++y) {
    for (int x = 0; x < kQuarterSide; ++x) {
      // Lighter towards the picture's centre.
      const int dx = right ? x : kQuarterSide - 1 - x, dy = bottom ? y : kQuarterSide - 1 - y;
      const double shade = 1.0 - 0.4 * double(dx + dy) / double(2 * kQuarterSide);
      const int ex = right ? kQuarterSide - 1 - x : x, ey = bottom ? kQuarterSide - 1 - y : y;
      if (ex < kFrameWidth || ey < kFrameWidth)
        p.Set(x, y, {30, 30, 30});
      else
        p.Set(x, y, {Scale(kFields[q - 1].r, shade), Scale(kFields[q - 1].g, shade), Scale(kFields[q - 1].b, shade)});
    }
  }
  return p.Shpg(("ldq" + std::to_string(q)).c_str());
}

std::vector<uint8_t> Bar() {
  Picture p(kBarWidth, kBarHeight);
  for (int y = 0; y < kBarHeight; ++y)
    for (int x = 0; x < kBarWidth; ++x) {
      const uint8_t v = uint8_t(96 + 159 * x / (kBarWidth - 1));
      p.Set(x, y, {v, v, v});
    }
  return p.Shpg("lbar");
}

std::vector<uint8_t> Meter() {
  Picture p(kMeterCell * kMeterColumns, kMeterCell * kMeterColumns);
  const double c = kMeterCell / 2.0, radius = c - 1.0;
  for (int f = 0; f < kMeterFrames; ++f) {
    const int x0 = (f % kMeterColumns) * kMeterCell, y0 = (f / kMeterColumns) * kMeterCell;
    const double angle = 2.0 * kArtPi * f / kMeterFrames;
    const double nx = std::sin(angle), ny = -std::cos(angle);
    for (int y = 0; y < kMeterCell; ++y)
      for (int x = 0; x < kMeterCell; ++x) {
        const double dx = x + 0.5 - c, dy = y + 0.5 - c, d = std::sqrt(dx * dx + dy * dy);
        if (d > radius) continue;
        // The needle: points near the ray from the centre at the frame's angle.
        const double along = dx * nx + dy * ny, across = std::fabs(dx * ny - dy * nx);
        const bool needle = along >= 0.0 && across < 1.0;
        p.Set(x0 + x, y0 + y, needle ? ArtRgb{255, 255, 255} : ArtRgb{60, 60, 60}, d > radius - 1.5 ? 255 : 200);
      }
  }
  return p.Shpg("lmtr");
}

}  // namespace

LoadingFile LoadingArchive(const std::string& levelFolder) {
  std::vector<tools::BigFile> quarters;
  for (int q = 1; q <= 4; ++q) quarters.push_back({"us/loadimg" + std::to_string(q) + ".gsh", Quarter(q)});
  return {levelFolder + "/loading.viv", tools::WriteBigArchive(quarters)};
}

std::vector<LoadingFile> LoadingSprites() {
  return {{"data/loading/loadbar.gsh", Bar()}, {"data/loading/crashmtr.gsh", Meter()}};
}

}  // namespace mkdisc
