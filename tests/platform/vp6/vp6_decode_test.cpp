// Written VP6 frames through the real kit: the picture lands bottom-up in the bordered layout,
// inter frames repeat it, and frames that do not decode or decode to another size leave the last
// good picture in place.
#include <algorithm>
#include <cstdlib>

#include "vp6_fixture.h"
#include "writers/vp6.h"

namespace vp6test {
namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// Every block a different level, spread over the whole range, with the extremes included.
tools::Vp6BlockPicture Pattern(int width, int height) {
  tools::Vp6BlockPicture p = tools::Vp6FlatPicture(width, height, 0, 0, 0);
  for (size_t i = 0; i < p.y.size(); ++i) p.y[i] = uint8_t(i * 37 % 256);
  for (size_t i = 0; i < p.u.size(); ++i) p.u[i] = uint8_t(255 - i * 53 % 256);
  for (size_t i = 0; i < p.v.size(); ++i) p.v[i] = uint8_t(i * 91 % 256 + 7);
  p.y.back() = 255;
  return p;
}

class Vp6Decode : public Vp6Test {
 protected:
  // The corner pixels of each block are the level the block was written with, after the
  // quantiser's step (which is near the written level).
  void ExpectPattern(const tools::Vp6BlockPicture& p, int quantiser) {
    for (int plane = 0; plane < 3; ++plane) {
      const int blocksWide = plane == 0 ? p.width / 8 : p.width / 16;
      const int blocksHigh = plane == 0 ? p.height / 8 : p.height / 16;
      const std::vector<uint8_t>& levels = plane == 0 ? p.y : plane == 1 ? p.u : p.v;
      for (int by = 0; by < blocksHigh; ++by) {
        for (int bx = 0; bx < blocksWide; ++bx) {
          const uint8_t written = levels[size_t(by * blocksWide + bx)];
          const int want = tools::Vp6CodedLevel(written, quantiser);
          ASSERT_NEAR(want, written, 3) << "quantiser " << quantiser;
          for (int y = 0; y < 8; y += 7) {
            for (int x = 0; x < 8; x += 7) {
              ASSERT_NEAR(Pixel(plane, bx * 8 + x, by * 8 + y), want, 1)
                  << "plane " << plane << " block " << bx << "," << by << " quantiser " << quantiser;
            }
          }
        }
      }
    }
  }
};

TEST_F(Vp6Decode, KeyFrameLandsBottomUpInsideTheBorders) {
  Start(kWidth, kHeight);
  const YUV_BUFFER_CONFIG c = Config();
  EXPECT_EQ(c.YWidth, kWidth);
  EXPECT_EQ(c.YHeight, kHeight);
  EXPECT_EQ(c.YStride, kWidth + 96);
  EXPECT_EQ(c.UVStride, (kWidth + 96) / 2);
  EXPECT_EQ(c.UVWidth, kWidth / 2);
  EXPECT_EQ(c.YBorder, 48);
  EXPECT_EQ(c.UVBorder, 24);
  EXPECT_EQ(c.UBufferStart, c.YBufferStart + (kWidth + 96) * (kHeight + 96));
  EXPECT_EQ(c.VBufferStart, c.UBufferStart + (kWidth + 96) / 2 * ((kHeight + 96) / 2));

  const tools::Vp6BlockPicture p = Pattern(kWidth, kHeight);
  ASSERT_EQ(Decode(tools::WriteVp6KeyFrame(p, 40)), 0);
  ExpectPattern(p, 40);
  // The first picture row in memory, 48 rows and columns in, is the picture's bottom row.
  const uint8_t* firstRow = c.YBufferStart + 48 * c.YStride + 48;
  const size_t bottomLeft = p.y.size() - size_t(kWidth / 8);
  EXPECT_NEAR(firstRow[0], tools::Vp6CodedLevel(p.y[bottomLeft], 40), 1);
  EXPECT_NEAR(firstRow[8], tools::Vp6CodedLevel(p.y[bottomLeft + 1], 40), 1);
}

TEST_F(Vp6Decode, BordersRepeatTheEdgePixels) {
  Start(kWidth, kHeight);
  ASSERT_EQ(Decode(tools::WriteVp6KeyFrame(Pattern(kWidth, kHeight), 40)), 0);
  struct Edge {
    int plane, border, width, height;
  };
  for (const Edge e :
       {Edge{0, 48, kWidth, kHeight}, Edge{1, 24, kWidth / 2, kHeight / 2}, Edge{2, 24, kWidth / 2, kHeight / 2}}) {
    for (int y = 0; y < e.height; ++y) {
      EXPECT_EQ(Pixel(e.plane, -e.border, y), Pixel(e.plane, 0, y));
      EXPECT_EQ(Pixel(e.plane, e.width + e.border - 1, y), Pixel(e.plane, e.width - 1, y));
    }
    for (int x = -e.border; x < e.width + e.border; ++x) {
      EXPECT_EQ(Pixel(e.plane, x, -e.border), Pixel(e.plane, std::clamp(x, 0, e.width - 1), 0));  // top, last in memory
      EXPECT_EQ(Pixel(e.plane, x, e.height + e.border - 1),
                Pixel(e.plane, std::clamp(x, 0, e.width - 1), e.height - 1));
    }
  }
}

// The quantiser's range, from the coarsest DC step to the finest (long DC tokens), and flat
// pictures at the ends of the level range.
TEST_F(Vp6Decode, QuantisersAndLevelsAcrossTheirRanges) {
  Start(kWidth, kHeight);
  for (int quantiser : {0, 13, 40, 63}) {
    const tools::Vp6BlockPicture p = Pattern(kWidth, kHeight);
    ASSERT_EQ(Decode(tools::WriteVp6KeyFrame(p, quantiser)), 0) << quantiser;
    ExpectPattern(p, quantiser);
  }
  for (uint8_t level : {0, 128, 255}) {
    const tools::Vp6BlockPicture p = tools::Vp6FlatPicture(kWidth, kHeight, level, uint8_t(255 - level), level);
    ASSERT_EQ(Decode(tools::WriteVp6KeyFrame(p, 63)), 0);
    ExpectPattern(p, 63);
  }
}

TEST_F(Vp6Decode, RepeatFrameKeepsThePicture) {
  Start(kWidth, kHeight);
  ASSERT_EQ(Decode(tools::WriteVp6KeyFrame(Pattern(kWidth, kHeight), 40)), 0);
  const std::vector<uint8_t> key = Buffer();
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(Decode(tools::WriteVp6RepeatFrame(kWidth, kHeight)), 0);
    EXPECT_EQ(Buffer(), key);
  }
  // A new key frame replaces the picture.
  ASSERT_EQ(Decode(tools::WriteVp6KeyFrame(tools::Vp6FlatPicture(kWidth, kHeight, 200, 90, 30), 40)), 0);
  EXPECT_NEAR(Pixel(0, 10, 10), 200, 4);
  EXPECT_NEAR(Pixel(2, 3, 3), 30, 4);
}

TEST_F(Vp6Decode, FramesThatDoNotDecodeKeepTheLastGoodPicture) {
  Start(kWidth, kHeight);
  // Before any picture the buffer is black.
  EXPECT_EQ(Pixel(0, 0, 0), 0);
  EXPECT_EQ(Pixel(1, 0, 0), 128);
  const std::vector<uint8_t> black = Buffer();
  EXPECT_NE(Decode(tools::WriteVp6RepeatFrame(kWidth, kHeight)), 0) << "an inter frame before any key frame";
  EXPECT_EQ(Buffer(), black);

  const std::vector<uint8_t> key = tools::WriteVp6KeyFrame(Pattern(kWidth, kHeight), 40);
  ASSERT_EQ(Decode(key), 0);
  const std::vector<uint8_t> good = Buffer();

  std::vector<std::vector<uint8_t>> bad;
  bad.push_back({key.begin(), key.begin() + 3});  // cut inside the header
  bad.push_back(key);
  bad.back()[1] |= 1;  // interlaced: not decodable here
  bad.push_back(key);
  bad.back()[1] = uint8_t(31 << 3);  // a version past the format's
  bad.push_back(key);
  bad.back()[4] = 0;  // no macroblock rows
  bad.push_back(key);
  bad.back()[2] = 0xFF;  // the second partition past the end of the frame
  bad.push_back({});
  for (size_t i = 0; i < bad.size(); ++i) {
    EXPECT_NE(Decode(bad[i]), 0) << "bad frame " << i;
    EXPECT_EQ(Buffer(), good) << "bad frame " << i;
  }
  // The stream goes on at the next key frame.
  ASSERT_EQ(Decode(key), 0);
  EXPECT_EQ(Buffer(), good);
}

TEST_F(Vp6Decode, FramesOfAnotherSizeAreRefused) {
  Start(kWidth, kHeight);
  const std::vector<uint8_t> key = tools::WriteVp6KeyFrame(Pattern(kWidth, kHeight), 40);
  ASSERT_EQ(Decode(key), 0);
  const std::vector<uint8_t> good = Buffer();
  EXPECT_NE(Decode(tools::WriteVp6KeyFrame(tools::Vp6FlatPicture(32, 32, 50, 50, 50), 40)), 0);
  EXPECT_EQ(Buffer(), good);
  EXPECT_NE(Decode(tools::WriteVp6RepeatFrame(32, 32)), 0) << "inter frames of the other size";
  EXPECT_EQ(Buffer(), good);
  // The caller's size must be the instance's too.
  EXPECT_NE(VP6_DecodeFrameToYUV(m_instance, key.data(), uint32_t(key.size()), kWidth, kHeight + 16), 0);
  ASSERT_EQ(Decode(key), 0);
  ASSERT_EQ(Decode(tools::WriteVp6RepeatFrame(kWidth, kHeight)), 0);
  EXPECT_EQ(Buffer(), good);
}

// A picture that is not a whole number of macroblocks: the frame codes the macroblocks that
// cover it, and the picture keeps its own size.
TEST_F(Vp6Decode, PictureSmallerThanItsMacroblocks) {
  Start(60, 40);
  const tools::Vp6BlockPicture p = tools::Vp6FlatPicture(kWidth, kHeight, 180, 60, 220);
  ASSERT_EQ(Decode(tools::WriteVp6KeyFrame(p, 40)), 0);
  EXPECT_EQ(Config().YWidth, 60);
  EXPECT_NEAR(Pixel(0, 59, 39), 180, 4);
  EXPECT_EQ(Pixel(0, 59 + 48, 39 + 48), Pixel(0, 59, 39));
  EXPECT_NEAR(Pixel(2, 29, 19), 220, 4);
}

}  // namespace
}  // namespace vp6test
