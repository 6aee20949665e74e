// The HUD sheets: white shapes on a clear ground, so that each HUD object's colour tints them.
// The pieces' rectangles are the ones the art files of data/sample_disc/disc/data/hud give.
#include "mkdisc/hudart.h"

#include <algorithm>
#include <cstdint>

#include "writers/gxtexture.h"
#include "writers/shpg.h"

namespace mkdisc {
namespace {

constexpr int kSide = 64;
constexpr uint8_t kShapeRGBA8 = 0x16;
constexpr uint32_t kTextureFormatRGBA8 = 0x6;

class Canvas {
 public:
  Canvas() : m_rgba(size_t(kSide) * kSide * 4, 0) {}

  // Texels [x0, x1) x [y0, y1), clipped to the sheet.
  void Fill(int x0, int y0, int x1, int y1, uint8_t grey, uint8_t alpha) {
    for (int y = std::max(y0, 0); y < std::min(y1, kSide); ++y)
      for (int x = std::max(x0, 0); x < std::min(x1, kSide); ++x) Set(x, y, grey, alpha);
  }
  // A ring (inner > 0) or a disc around the centre of the texels [x0, x0 + size).
  void Round(int x0, int y0, int size, float inner, uint8_t grey) {
    const float c = float(size) / 2.0f, outer = c * c, hole = inner * inner;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const float dx = float(x) + 0.5f - c, dy = float(y) + 0.5f - c, d = dx * dx + dy * dy;
        if (d <= outer && d >= hole) Set(x0 + x, y0 + y, grey, 255);
      }
  }
  tools::ShpgImage Image(const char* name) const {
    tools::ShpgImage image;
    image.name = name;
    image.id = kShapeRGBA8;
    image.width = image.height = kSide;
    image.pixels = tools::EncodeGXTexture(kTextureFormatRGBA8, m_rgba, kSide, kSide);
    return image;
  }

 private:
  void Set(int x, int y, uint8_t grey, uint8_t alpha) {
    if (x < 0 || y < 0 || x >= kSide || y >= kSide) return;
    uint8_t* p = &m_rgba[(size_t(y) * kSide + size_t(x)) * 4];
    p[0] = p[1] = p[2] = grey;
    p[3] = alpha;
  }
  std::vector<uint8_t> m_rgba;
};

// The shared sheet: the crosshair's arm (16 x 4 at 0, 0) and centre (9 x 9 at 16, 0), the
// magazine of the ammunition counter (16 x 16 at 0, 16) and the counters' backing (64 x 24 at
// 0, 40); the compass's ring (24 x 24 at 40, 0), its needle (6 x 11 at 28, 17), its bead dot
// (6 x 6 at 26, 0), square (5 x 5 at 33, 0) and arrow (7 x 7 at 26, 8); the stopwatch's face
// (14 x 14 at 37, 25) and the patch its arc is drawn with (6 x 6 at 54, 26); the D-pad menu's
// cross (11 x 11 at 2, 5) and the five class icons of the multiplayer class indicator (6 x 6 each
// at 1, 8, 15, 22 and 29 of row 33: soldier, sniper, heavy, rifleman, general). Filtering reads
// half a texel past a piece's edge: a clear texel keeps the ring, the needle and the face from
// showing a line of their neighbours.
tools::ShpgImage MainSheet() {
  Canvas c;
  c.Fill(0, 1, 16, 3, 255, 255);
  c.Round(16, 0, 9, 0.0f, 255);
  for (int round = 0; round < 3; ++round) c.Fill(2 + 5 * round, 18, 5 + 5 * round, 30, 255, 255);
  c.Fill(0, 40, 64, 64, 32, 160);
  c.Round(40, 0, 24, 10.0f, 255);
  c.Fill(30, 17, 32, 28, 255, 255);
  c.Round(26, 0, 6, 0.0f, 255);
  c.Fill(33, 0, 38, 5, 255, 255);
  // An arrow pointing up: one texel wider each row.
  for (int row = 0; row < 4; ++row) c.Fill(29 - row, 8 + 2 * row, 30 + row, 10 + 2 * row, 255, 255);
  c.Round(37, 25, 14, 5.0f, 255);
  c.Fill(54, 26, 60, 32, 255, 255);
  c.Fill(6, 5, 9, 16, 255, 255);
  c.Fill(2, 9, 13, 12, 255, 255);
  // The classes: a dot, a sight, a block, a rifle upright, a plus.
  c.Round(1, 33, 6, 0.0f, 255);
  c.Round(8, 33, 6, 1.5f, 255);
  c.Fill(16, 34, 20, 38, 255, 255);
  c.Fill(24, 33, 26, 39, 255, 255);
  c.Fill(29, 35, 35, 37, 255, 255);
  c.Fill(31, 33, 33, 39, 255, 255);
  return c.Image("hudm");
}

// The single-player sheet: the grenade (16 x 16 at 0, 0) and the context action's button
// (16 x 16 at 16, 0); the health bar (6 x 30 at 1, 21) and its frame (10 x 34 at 40, 18, a
// half-clear backing with a white rim); the stance icons standing (10 x 24 at 9, 20), crouching
// (10 x 18 at 21, 26) and prone (24 x 8 at 0, 54); a piece of the hit ring (16 x 6 at 33, 0)
// and the pulsing cross beside the health bar (8 x 8 at 52, 18); the rally bar (28 x 3 at 34, 8)
// and its frame (30 x 5 at 33, 12, a half-clear backing with a white rim); the four squad-order
// icons (8 x 8 each at 26, 35, 44 and 53 of row 55: advance, hold, regroup, fire). Each piece
// keeps a clear texel to its neighbours.
tools::ShpgImage SinglePlayerSheet() {
  Canvas c;
  c.Round(0, 2, 14, 0.0f, 255);
  c.Fill(5, 0, 9, 3, 255, 255);
  c.Round(16, 0, 16, 5.0f, 255);
  c.Fill(1, 21, 7, 51, 255, 255);
  c.Fill(40, 18, 50, 52, 255, 255);
  c.Fill(41, 19, 49, 51, 32, 120);
  // A figure standing: head, body, legs apart.
  c.Round(12, 20, 4, 0.0f, 255);
  c.Fill(12, 25, 16, 35, 255, 255);
  c.Fill(11, 35, 13, 44, 255, 255);
  c.Fill(15, 35, 17, 44, 255, 255);
  // Crouching: head, body, bent legs.
  c.Round(24, 26, 4, 0.0f, 255);
  c.Fill(24, 31, 28, 38, 255, 255);
  c.Fill(22, 38, 30, 41, 255, 255);
  c.Fill(22, 41, 24, 44, 255, 255);
  // Prone: head at the left, body along.
  c.Round(1, 55, 5, 0.0f, 255);
  c.Fill(6, 57, 23, 60, 255, 255);
  // The hit piece: a wedge, widest on the ring's outside.
  for (int row = 0; row < 4; ++row) c.Fill(34 + row, 1 + row, 48 - row, 2 + row, 255, 255);
  c.Fill(55, 19, 57, 25, 255, 255);
  c.Fill(53, 21, 59, 23, 255, 255);
  c.Fill(34, 8, 62, 11, 255, 255);
  c.Fill(33, 12, 63, 17, 255, 255);
  c.Fill(34, 13, 62, 16, 32, 120);
  // Advance: an arrow pointing up. Hold: a square ring. Regroup: a disc. Fire: a cross.
  for (int row = 0; row < 4; ++row) c.Fill(29 - row, 55 + 2 * row, 31 + row, 57 + 2 * row, 255, 255);
  c.Fill(35, 55, 43, 63, 255, 255);
  c.Fill(37, 57, 41, 61, 0, 0);
  c.Round(44, 55, 8, 0.0f, 255);
  c.Fill(56, 55, 58, 63, 255, 255);
  c.Fill(53, 58, 61, 60, 255, 255);
  return c.Image("huds");
}

struct Sheet {
  const char* name;
  tools::ShpgImage (*draw)();
};
constexpr Sheet kSheets[] = {{"main", MainSheet}, {"sp", SinglePlayerSheet}};

}  // namespace

bool HudArtSheet(const std::string& sheet, std::vector<uint8_t>& out) {
  for (const Sheet& s : kSheets) {
    if (sheet != s.name) continue;
    out = tools::WriteShpg({s.draw()}, "HUDA");
    return true;
  }
  return false;
}

}  // namespace mkdisc
