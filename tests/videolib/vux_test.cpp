// The VUX codec: the block decoder against a double-precision reference, and the codec's frames,
// references, catch-up and damaged chunks, on movies written by our VUX writer and played through
// the A/V player.

#include "writers/vux.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

#include "movie_fixture.h"
#include "testing/gx_frame.h"
#include "videolib/videodriver.h"
#include "videolib/vuxcodec.h"
#include "videolib/vuxdecode_local.h"
#include "videolib/vuxtables.h"

using namespace videotest;

namespace vuxtest {

// One intra macroblock's six blocks, each 8 x 8.
using Blocks = std::array<tools::VuxBlockLevels, 6>;
using Samples = std::array<std::array<int, 64>, 6>;

std::vector<uint8_t> WriteBlocks(const Blocks& blocks) {
  tools::VuxBitWriter w;
  for (const tools::VuxBlockLevels& b : blocks) tools::VuxPutBlock(w, b);
  return w.Take();
}

Samples DecodeIntraMacroblock(const std::vector<uint8_t>& bits, int quality) {
  uint8_t y[256], cb[64], cr[64];
  ZMVP::VUX_initdecode(bits.data(), bits.size(), false, quality);
  ZMVP::VUX_decodemacroblock(nullptr, nullptr, nullptr, y, cb, cr, 16, {});
  Samples s{};
  for (int b = 0; b < 6; ++b) {
    for (int r = 0; r < 8; ++r) {
      for (int c = 0; c < 8; ++c) {
        const int v = b < 4 ? y[(r + (b / 2) * 8) * 16 + c + (b % 2) * 8] : (b == 4 ? cb : cr)[r * 8 + c];
        s[size_t(b)][size_t(r * 8 + c)] = v;
      }
    }
  }
  return s;
}

double Basis(int k, int x) { return (k == 0 ? std::sqrt(0.125) : 0.5) * std::cos((2 * x + 1) * k * M_PI / 16.0); }

// The orthonormal 8 x 8 inverse DCT of level x quality x Q / 8 (the DC: 8 x level), in samples.
// Position row x 8 + column holds horizontal frequency `row`, vertical frequency `column`.
std::array<double, 64> Reference(const tools::VuxBlockLevels& levels, int quality) {
  std::array<double, 64> out{};
  for (int p = 0; p < 64; ++p) {
    if (!levels[size_t(p)]) continue;
    const double f = p == 0 ? 8.0 * levels[0] : levels[size_t(p)] * quality * ZMVP::VUX_quantmatrix[p] / 8.0;
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) out[size_t(y * 8 + x)] += f * Basis(p / 8, x) * Basis(p % 8, y);
    }
  }
  for (double& v : out) v = std::clamp(v + 128.0, 0.0, 255.0);
  return out;
}

// The largest difference between the decoded blocks and the reference rounded to a sample.
double WorstError(const Blocks& blocks, int quality) {
  const Samples got = DecodeIntraMacroblock(WriteBlocks(blocks), quality);
  double worst = 0;
  for (size_t b = 0; b < 6; ++b) {
    const std::array<double, 64> want = Reference(blocks[b], quality);
    for (size_t i = 0; i < 64; ++i) worst = std::max(worst, std::abs(got[b][i] - std::round(want[i])));
  }
  return worst;
}

// Random blocks whose samples stay inside the range: a DC level and up to five AC coefficients
// of at most 120 each after dequantisation.
TEST(VuxBlocks, FixedPointTransformIsWithinOneOfTheDoublePrecisionReference) {
  std::mt19937 rng(190);
  for (int round = 0; round < 300; ++round) {
    const int quality = 1 + int(rng() % 6);
    Blocks blocks{};
    for (tools::VuxBlockLevels& b : blocks) {
      b[0] = int(rng() % 121) - 60;
      const int count = int(rng() % 6);
      for (int k = 0; k < count; ++k) {
        const int p = 1 + int(rng() % 63);
        const double target = double(int(rng() % 241) - 120);
        b[size_t(p)] = int(std::lround(target * 8.0 / (quality * ZMVP::VUX_quantmatrix[p])));
      }
    }
    ASSERT_LE(WorstError(blocks, quality), 1.0) << "round " << round;
  }
}

// A block of only its DC level is its mean sample, exactly, in every block of the macroblock.
TEST(VuxBlocks, DcOnlyBlockGivesItsMeanSample) {
  Blocks blocks{};
  const int dcs[6] = {-128, -1, 0, 1, 77, 127};
  for (size_t b = 0; b < 6; ++b) blocks[b][0] = dcs[b];
  const Samples got = DecodeIntraMacroblock(WriteBlocks(blocks), 5);
  for (size_t b = 0; b < 6; ++b) {
    for (int v : got[b]) ASSERT_EQ(v, dcs[b] + 128) << "block " << b;
  }
}

// Every table code with both signs, each alone in a block after the run its code names: all three
// look-up tables and their markers lead to the right coefficient.
TEST(VuxBlocks, EveryTableCodeDecodesToItsRunAndLevel) {
  std::vector<tools::VuxBlockLevels> singles;
  for (const ZMVP::VUX_CODE& c : ZMVP::VUX_coefficientcodes) {
    for (int sign : {1, -1}) {
      tools::VuxBlockLevels b{};
      b[0] = 10;
      b[ZMVP::VUX_scan[1 + c.run]] = sign * c.level;
      singles.push_back(b);
    }
  }
  for (size_t i = 0; i < singles.size(); i += 6) {
    Blocks blocks{};
    for (size_t k = 0; k < 6 && i + k < singles.size(); ++k) blocks[k] = singles[i + k];
    ASSERT_LE(WorstError(blocks, 1), 1.0) << "codes from " << i / 2;
  }
}

// The escape carries levels up to +-511 and runs up to 62 (a run to the last position); the table
// has neither.
TEST(VuxBlocks, EscapeCarriesFullLevelsAndLongRuns) {
  struct Case {
    int scanIndex, level;
  };
  // At quality 1 each stays inside the sample range.
  for (const Case c : {Case{1, 511}, Case{2, -511}, Case{3, 300}, Case{63, 80}, Case{63, -80}}) {
    SCOPED_TRACE(c.scanIndex);
    Blocks blocks{};
    blocks[0][ZMVP::VUX_scan[c.scanIndex]] = c.level;
    blocks[1][0] = 5;  // the next block must still start where the escape ended
    EXPECT_LE(WorstError(blocks, 1), 1.0);
  }
}

// An escape whose run reaches past the last position ends its block: the coefficient is dropped
// and the next block is read from the bits after it.
TEST(VuxBlocks, RunPastTheLastPositionEndsTheBlock) {
  tools::VuxBitWriter w;
  w.Put(uint32_t(-20) & 0xFF, 8);  // DC
  w.Put(ZMVP::VUX_escape.code >> (16 - ZMVP::VUX_escape.length), ZMVP::VUX_escape.length);
  w.Put(100, ZMVP::VUX_ESCAPE_LEVEL_BITS);
  w.Put(63, ZMVP::VUX_ESCAPE_RUN_BITS);
  Blocks rest{};
  for (size_t b = 1; b < 6; ++b) rest[b][0] = int(b) * 10;
  rest[2][ZMVP::VUX_scan[3]] = 4;
  for (size_t b = 1; b < 6; ++b) tools::VuxPutBlock(w, rest[b]);
  const Samples got = DecodeIntraMacroblock(w.Take(), 2);
  for (int v : got[0]) EXPECT_EQ(v, 108);
  for (size_t b = 1; b < 6; ++b) {
    const std::array<double, 64> want = Reference(rest[b], 2);
    for (size_t i = 0; i < 64; ++i) ASSERT_NEAR(got[b][i], std::round(want[i]), 1.0) << "block " << b;
  }
}

// ---- The codec through the A/V player ----

constexpr double kRate = 30.0;

tools::VuxMovieFrame Key(const tools::VuxPicture& picture) { return {tools::VuxFrameKind::kKey, picture, {}}; }
tools::VuxMovieFrame Key(uint8_t y, int w = 32, int h = 32) { return Key(tools::VuxFlatPicture(w, h, y, 128, 128)); }

// A predicted frame copying every block with brightness delta `delta` (+2 x delta), no motion.
tools::VuxMovieFrame Copy(tools::VuxFrameKind kind, int delta, int w = 32, int h = 32) {
  tools::VuxMacroblockPlan plan;
  plan.copyMask = 63;
  plan.delta.fill(delta);
  return {kind, tools::VuxFlatPicture(w, h, 0, 128, 128),
          std::vector<tools::VuxMacroblockPlan>(size_t(w / 16 * h / 16), plan)};
}
tools::VuxMovieFrame M(int delta) { return Copy(tools::VuxFrameKind::kReference, delta); }
tools::VuxMovieFrame E(int delta) { return Copy(tools::VuxFrameKind::kDisposable, delta); }

std::vector<tools::ChunkDesc> Video(const std::vector<tools::VuxMovieFrame>& frames, int quality = 2) {
  return tools::ZmvpVuxVideo(kRate, quality, frames);
}

// A picture with detail everywhere: ramps, a checker and a bright square.
tools::VuxPicture Pattern(int w, int h) {
  tools::VuxPicture p = tools::VuxFlatPicture(w, h, 0, 0, 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int v = 30 + (x * 3 + y * 2) % 150 + (((x / 4) ^ (y / 4)) & 1) * 30;
      if (x > w / 3 && x < w / 2 && y > h / 4 && y < h / 2) v = 240;
      p.y[size_t(y * w + x)] = uint8_t(v);
    }
  }
  for (int y = 0; y < h / 2; ++y) {
    for (int x = 0; x < w / 2; ++x) {
      p.cb[size_t(y * (w / 2) + x)] = uint8_t(60 + x * 4);
      p.cr[size_t(y * (w / 2) + x)] = uint8_t(200 - y * 5);
    }
  }
  return p;
}

struct Planes {
  int width = 0, height = 0;
  std::vector<uint8_t> bytes;  // Y, Cb, Cr
  int Y(int x, int y) const { return bytes[size_t(y * width + x)]; }
  int Cb(int x, int y) const { return bytes[size_t(width * height + y * (width / 2) + x)]; }
  int Cr(int x, int y) const { return bytes[size_t(width * height * 5 / 4 + y * (width / 2) + x)]; }
};

Planes PlanesOf(const ZMVP::FRAME* f) {
  const SHAPE* s = f->m_Shp;
  const uint8_t* d = SHAPE_data(s);
  return {s->width, s->height, std::vector<uint8_t>(d, d + size_t(s->width) * size_t(s->height) * 3 / 2)};
}

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  return sum == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * double(a.size()) / sum);
}

class VuxMovieTest : public MovieTest {
 protected:
  // The first frame's top-left luma and the frame counter after it.
  ZMVP::FRAME* First(ZMVP::AV_PLAYER& p) { return p.GetFirstFrame(1, 0); }
  // The next frame, `behind` frames after the one due.
  ZMVP::FRAME* Next(ZMVP::AV_PLAYER& p, ZMVP::FRAME* shown, uint32_t behind = 0) {
    if (shown) p.Decoder()->ReleaseFrame(shown);
    return p.GetFrame(float(p.CurFrame() + 1 + behind));
  }
  static int TopLeft(const ZMVP::FRAME* f) { return SHAPE_data(f->m_Shp)[0]; }
};

TEST_F(VuxMovieTest, FramesCarryTheirPlanesAfterAShapeHeader) {
  ZMVP::AV_PLAYER& p = Play(Video({Key(tools::VuxFlatPicture(48, 32, 70, 90, 200))}));
  ZMVP::FRAME* f = First(p);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->m_FrameType, ZMVP::FRAME_VUX);
  EXPECT_EQ(f->m_Shp->id, 108);
  EXPECT_EQ(f->m_Shp->width, 48);
  EXPECT_EQ(f->m_Shp->height, 32);
  EXPECT_EQ(SHAPE_data(f->m_Shp), reinterpret_cast<uint8_t*>(f->m_Shp) + 16);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(SHAPE_data(f->m_Shp)) % 32, 0u);
  const Planes planes = PlanesOf(f);
  EXPECT_EQ(planes.Y(47, 31), 70);
  EXPECT_EQ(planes.Cb(23, 15), 90);
  EXPECT_EQ(planes.Cr(0, 0), 200);
  EXPECT_EQ(p.CurFrame(), 1u);
  EXPECT_NEAR(p.Decoder()->GetFrameRate(), kRate, 0.001);
  p.Decoder()->ReleaseFrame(f);
  EXPECT_EQ(Next(p, nullptr), nullptr);
}

// The bounds sit about 3 dB under what the three qualities reach.
TEST_F(VuxMovieTest, IntraPictureDecodesWithinTheQuantisationError) {
  struct Case {
    int quality;
    double minPsnr;
  };
  const tools::VuxPicture pic = Pattern(64, 48);
  std::vector<uint8_t> source = pic.y;
  source.insert(source.end(), pic.cb.begin(), pic.cb.end());
  source.insert(source.end(), pic.cr.begin(), pic.cr.end());
  for (const Case c : {Case{1, 44.0}, Case{4, 36.0}, Case{16, 27.0}}) {
    SCOPED_TRACE(c.quality);
    ZMVP::AV_PLAYER& p = Play(Video({Key(pic)}, c.quality));
    ZMVP::FRAME* f = First(p);
    ASSERT_NE(f, nullptr);
    EXPECT_GE(Psnr(PlanesOf(f).bytes, source), c.minPsnr);
    p.Decoder()->ReleaseFrame(f);
  }
}

// Copied blocks with delta 0 are the reference moved by the vector, exactly; a vector reaching
// outside the picture is clamped so the macroblock's blocks stay inside it.
TEST_F(VuxMovieTest, CopiedBlocksAreTheReferenceShiftedByTheClampedVector) {
  constexpr int W = 64, H = 48;
  for (const auto& [vx, vy] : {std::pair{3, -2}, std::pair{-5, 7}, std::pair{16, -16}, std::pair{-16, 16}}) {
    SCOPED_TRACE(testing::Message() << vx << "," << vy);
    tools::VuxMacroblockPlan plan;
    plan.copyMask = 63;
    plan.vx = vx;
    plan.vy = vy;
    tools::VuxMovieFrame moved{tools::VuxFrameKind::kReference, Pattern(W, H),
                               std::vector<tools::VuxMacroblockPlan>(12, plan)};
    ZMVP::AV_PLAYER& p = Play(Video({Key(Pattern(W, H)), moved}));
    ZMVP::FRAME* f = First(p);
    ASSERT_NE(f, nullptr);
    const Planes ref = PlanesOf(f);
    f = Next(p, f);
    ASSERT_NE(f, nullptr);
    const Planes got = PlanesOf(f);
    int wrong = 0;
    for (int my = 0; my < H / 16; ++my) {
      for (int mx = 0; mx < W / 16; ++mx) {
        const int cx = std::clamp(vx, -mx * 16, W - 16 - mx * 16), cy = std::clamp(vy, -my * 16, H - 16 - my * 16);
        for (int y = my * 16; y < my * 16 + 16; ++y) {
          for (int x = mx * 16; x < mx * 16 + 16; ++x) wrong += got.Y(x, y) != ref.Y(x + cx, y + cy);
        }
        for (int y = my * 8; y < my * 8 + 8; ++y) {
          for (int x = mx * 8; x < mx * 8 + 8; ++x) {
            wrong += got.Cb(x, y) != ref.Cb(x + (cx >> 1), y + (cy >> 1));
            wrong += got.Cr(x, y) != ref.Cr(x + (cx >> 1), y + (cy >> 1));
          }
        }
      }
    }
    EXPECT_EQ(wrong, 0);
    p.Decoder()->ReleaseFrame(f);
  }
}

// Blocks named in the mask are copied with 2 x delta added (clamped to a sample), the others are
// coded anew; a "01" header with an empty mask still carries its vector.
TEST_F(VuxMovieTest, CopyMaskChoosesCopiedAndCodedBlocks) {
  std::vector<tools::VuxMacroblockPlan> plans(4);
  plans[0].copyMask = 0b000101;  // Y top-left and bottom-left
  plans[0].delta = {10, 0, -16, 0, 0, 0};
  plans[1].copyMask = 0b110000;  // both chroma blocks
  plans[1].delta = {0, 0, 0, 0, 16, -16};
  plans[2].withVector = true;
  plans[2].vx = 4;
  plans[3].copyMask = 0b001000;
  plans[3].delta = {0, 0, 0, 16, 0, 0};
  ZMVP::AV_PLAYER& p =
      Play(Video({Key(tools::VuxFlatPicture(32, 32, 240, 100, 20)),
                  {tools::VuxFrameKind::kReference, tools::VuxFlatPicture(32, 32, 50, 60, 70), plans}}));
  ZMVP::FRAME* f = Next(p, First(p));
  ASSERT_NE(f, nullptr);
  const Planes g = PlanesOf(f);
  EXPECT_EQ(g.Y(0, 0), 255);   // 240 + 20, clamped
  EXPECT_EQ(g.Y(8, 0), 50);    // coded
  EXPECT_EQ(g.Y(0, 8), 208);   // 240 - 32
  EXPECT_EQ(g.Cb(0, 0), 60);   // coded
  EXPECT_EQ(g.Cb(8, 0), 132);  // 100 + 32
  EXPECT_EQ(g.Cr(8, 0), 0);    // 20 - 32, clamped
  EXPECT_EQ(g.Y(0, 16), 50);   // all coded, vector read and unused
  EXPECT_EQ(g.Y(24, 24), 255);
  EXPECT_EQ(g.Y(16, 16), 50);
  p.Decoder()->ReleaseFrame(f);
}

// "VUXm" is predicted from the reference and replaces it; "VUXe" is predicted and dropped.
TEST_F(VuxMovieTest, ReferenceFramesReplaceTheReferenceAndDisposableOnesNever) {
  ZMVP::AV_PLAYER& p = Play(Video({Key(50), M(5), E(10), E(1), M(-5), Key(7)}));
  std::vector<int> shown;
  for (ZMVP::FRAME* f = First(p); f; f = Next(p, f)) shown.push_back(TopLeft(f));
  EXPECT_EQ(shown, (std::vector<int>{50, 60, 80, 62, 50, 7}));
}

// The display holds the frame on screen until the next one is decoded; with one frame outstanding,
// the reference and the new frame, disposable frames in a row still find a free frame.
TEST_F(VuxMovieTest, FramesLastWhileTheShownFrameIsHeld) {
  ZMVP::AV_PLAYER& p = Play(Video({Key(20), E(1), E(2), E(3), M(1), E(1), E(2), Key(9)}));
  std::vector<int> shown;
  ZMVP::FRAME* held = nullptr;
  for (ZMVP::FRAME* f = First(p); f; f = p.GetFrame(float(p.CurFrame() + 1))) {
    shown.push_back(TopLeft(f));
    if (held) p.Decoder()->ReleaseFrame(held);
    held = f;
  }
  if (held) p.Decoder()->ReleaseFrame(held);
  EXPECT_EQ(shown, (std::vector<int>{20, 22, 24, 26, 22, 24, 26, 9}));
}

// Counted from the chunk in hand: one or two behind drops only "VUXe" chunks in hand; three or
// more jump to the next "VUXk".
TEST_F(VuxMovieTest, CatchUpDropsDisposableFramesOrJumpsToTheNextKeyFrame) {
  struct Case {
    int shownBefore;  // frames shown before the catch-up
    uint32_t behind;
    int value;
    uint32_t counter;
  };
  // 1: K 20, 2: M 22, 3: E 26, 4: E 28, 5: M 30, 6: K 100.
  const std::vector<tools::VuxMovieFrame> frames = {Key(20), M(1), E(2), E(3), M(4), Key(100), E(1)};
  for (const Case c : {Case{2, 0, 26, 3}, Case{2, 1, 28, 4}, Case{2, 2, 30, 5}, Case{2, 3, 100, 6}, Case{1, 2, 22, 2},
                       Case{1, 40, 100, 6}}) {
    SCOPED_TRACE(testing::Message() << c.shownBefore << " shown, " << c.behind << " behind");
    ZMVP::AV_PLAYER& p = Play(Video(frames));
    ZMVP::FRAME* f = First(p);
    for (int i = 1; i < c.shownBefore; ++i) f = Next(p, f);
    ASSERT_NE(f, nullptr);
    f = Next(p, f, c.behind);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(TopLeft(f), c.value);
    EXPECT_EQ(p.CurFrame(), c.counter);
    p.Decoder()->ReleaseFrame(f);
  }
}

TEST_F(VuxMovieTest, MovieEndingDuringAJumpGivesNull) {
  ZMVP::AV_PLAYER& p = Play(Video({Key(20), M(1), E(2), E(3)}));
  ZMVP::FRAME* f = First(p);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(Next(p, f, 3), nullptr);
}

// Predicted chunks before any key frame are passed over, as are video chunks of another codec.
TEST_F(VuxMovieTest, ChunksWithoutAPictureArePassedOver) {
  std::vector<tools::ChunkDesc> chunks = Video({M(5), E(5), Key(40), M(1)});
  chunks.insert(chunks.begin() + 3, tools::Vp6InterFrameChunk({1}));
  ZMVP::AV_PLAYER& p = Play(chunks);
  ZMVP::FRAME* f = First(p);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(TopLeft(f), 40);
  EXPECT_EQ(p.CurFrame(), 3u);
  f = Next(p, f);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(TopLeft(f), 42);
  EXPECT_EQ(p.CurFrame(), 5u);
  p.Decoder()->ReleaseFrame(f);
}

// A first chunk the codec cannot play refuses it: the movie ends at once. (A side of 32,768 would
// turn negative in the frame's shape record: the fuzzer found the display reading such a frame.)
TEST_F(VuxMovieTest, UnplayableFirstChunkEndsTheMovie) {
  auto chunk = [](int32_t period, uint16_t w, uint16_t h) {
    return tools::VuxFrameChunk(tools::VuxFrameKind::kKey, {period, w, h, 2},
                                tools::WriteVuxIntraFrame(tools::VuxFlatPicture(32, 32, 9, 9, 9), 2));
  };
  const int32_t period = tools::VuxPeriod(kRate);
  tools::ChunkDesc shortHead = chunk(period, 32, 32);
  shortHead.payload.resize(15);
  for (const tools::ChunkDesc& first :
       {chunk(period, 0, 32), chunk(period, 32, 0), chunk(period, 40, 32), chunk(period, 32, 20),
        chunk(period, 32768, 16), chunk(0, 32, 32), chunk(-5, 32, 32), shortHead}) {
    ZMVP::AV_PLAYER& p = Play({first, Video({Key(10)})[0]});
    EXPECT_EQ(First(p), nullptr);
    EXPECT_EQ(p.GetFrame(4), nullptr);
  }
}

// A bitstream that ends early keeps the macroblocks decoded from whole bits; the rest of the
// picture is the reference's (mid-grey without one).
TEST_F(VuxMovieTest, ShortBitstreamKeepsWhatWasDecoded) {
  std::vector<tools::ChunkDesc> chunks =
      Video({Key(tools::VuxFlatPicture(64, 32, 30, 128, 128)), Key(tools::VuxFlatPicture(64, 32, 200, 128, 128))});
  // A flat intra macroblock takes 6 x 10 bits: keep two whole macroblocks of the second picture.
  chunks[1].payload.resize(16 + 16);
  const std::vector<uint8_t> truncatedKey = chunks[1].payload;
  tools::VuxMovieFrame m = Copy(tools::VuxFrameKind::kReference, 0, 64, 32);
  for (tools::VuxMacroblockPlan& plan : m.plans) plan.copyMask = 0;
  m.picture = tools::VuxFlatPicture(64, 32, 90, 128, 128);
  std::vector<tools::ChunkDesc> predicted = Video({Key(tools::VuxFlatPicture(64, 32, 30, 128, 128)), m});
  predicted[1].payload.resize(16 + 16);

  struct Case {
    std::vector<tools::ChunkDesc> chunks;
    int decoded, rest;
  };
  for (const Case& c : {Case{{chunks[0], chunks[1]}, 200, 128}, Case{predicted, 90, 30}}) {
    ZMVP::AV_PLAYER& p = Play(c.chunks);
    ZMVP::FRAME* f = Next(p, First(p));
    ASSERT_NE(f, nullptr);
    const Planes g = PlanesOf(f);
    EXPECT_EQ(g.Y(0, 0), c.decoded);
    EXPECT_EQ(g.Y(31, 15), c.decoded);
    EXPECT_EQ(g.Y(32, 0), c.rest);
    EXPECT_EQ(g.Y(63, 31), c.rest);
    EXPECT_EQ(g.Cb(16, 0), 128);
    p.Decoder()->ReleaseFrame(f);
  }
  // An empty bitstream: nothing decoded at all.
  std::vector<tools::ChunkDesc> empty = Video({Key(tools::VuxFlatPicture(32, 32, 30, 128, 128))});
  empty[0].payload.resize(16);
  ZMVP::AV_PLAYER& p = Play(empty);
  ZMVP::FRAME* f = First(p);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(PlanesOf(f).Y(0, 0), 128);
  p.Decoder()->ReleaseFrame(f);
}

// A written movie plays through the player on the clock: each frame comes due on time, in order.
TEST_F(VuxMovieTest, WrittenMoviePlaysThroughThePlayer) {
  std::vector<tools::VuxMovieFrame> frames = {Key(Pattern(64, 48))};
  for (int i = 1; i < 12; ++i) {
    tools::VuxMovieFrame f =
        Copy(i % 3 == 0 ? tools::VuxFrameKind::kReference : tools::VuxFrameKind::kDisposable, 1, 64, 48);
    frames.push_back(f);
  }
  ZMVP::AV_PLAYER& p = Play(Video(frames));
  ZMVP::FRAME* f = First(p);
  ASSERT_NE(f, nullptr);
  int shown = 1;
  for (int ms = 0; ms < 1000 && f; ms += 5) {
    Advance(5);
    if (!p.IsTimeForDecode()) continue;
    // Due when the clock reaches the frame's time.
    EXPECT_NEAR(double(ms + 5), p.CurFrame() * 1000.0 / kRate, 5.0);
    f = Next(p, f, 0);
    if (f) ++shown;
  }
  EXPECT_EQ(shown, 12);
  EXPECT_EQ(f, nullptr);
}

// The YUV display draws a VUX frame top row first, its texture as wide as the picture, each pixel
// by the colour formula of its planes.
TEST_F(VuxMovieTest, DisplayDrawsTheFrameByTheColourFormula) {
  constexpr int W = 64, H = 48;
  ZMVP::AV_PLAYER& p = Play(Video({Key(Pattern(W, H))}));
  ZMVP::FRAME* f = First(p);
  ASSERT_NE(f, nullptr);
  const Planes planes = PlanesOf(f);
  tools::gxframe::ResetFrame({0, 0, 0, 255}, W, H);
  ZMVP::GCHW_VD vd(p.Decoder(), f, nullptr);
  ASSERT_TRUE(vd.Ready());
  EXPECT_EQ(vd.TextureWidth(), W);
  vd.Draw(f);
  const std::vector<uint8_t> frame = tools::gxframe::ReadFrame();
  int bad = 0;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const int yy = planes.Y(x, y), cb = planes.Cb(x / 2, y / 2) - 128, cr = planes.Cr(x / 2, y / 2) - 128;
      const double want[3] = {yy + 1.402 * cr, yy - 0.344136 * cb - 0.714136 * cr, yy + 1.772 * cb};
      for (int k = 0; k < 3; ++k) {
        bad += std::abs(frame[(size_t(y) * W + size_t(x)) * 4 + size_t(k)] -
                        std::clamp(int(std::lround(want[k])), 0, 255)) > 6;
      }
    }
  }
  EXPECT_EQ(bad, 0);
}

}  // namespace vuxtest
