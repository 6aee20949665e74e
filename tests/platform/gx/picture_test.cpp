// The golden-picture helper: tolerance and allowed pixels, the pictures a mismatch leaves for
// inspection, update mode, and comparison at a fraction of the size.

#include "testing/picture.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/gx/output/png.h"

namespace fs = std::filesystem;

namespace {

// A 16 x 8 picture of four grey columns.
tools::Picture Columns(u8 shift = 0) {
  tools::Picture p{16, 8, std::vector<u8>(16 * 8 * 4)};
  for (u32 y = 0; y < 8; ++y)
    for (u32 x = 0; x < 16; ++x) {
      u8* c = &p.rgba[(y * 16 + x) * 4];
      // Columns are 0, 60, 120 and 180, and shift raises all three colour channels alike: with 3,
      // the column at x 4 to 7 is 63. Alpha stays 255.
      c[0] = c[1] = c[2] = static_cast<u8>(x / 4 * 60 + shift);
      c[3] = 255;
    }
  return p;
}

// Gives each test a fresh golden "columns", made from the unshifted picture through update mode.
// The process id in the directory name keeps test processes running at once from sharing or
// deleting each other's goldens.
class GoldenPicture : public testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::temp_directory_path() / ("golden_test_" + std::to_string(getpid()));
    fs::create_directories(m_dir);
    // Update mode writes the golden.
    setenv("QRV_UPDATE_GOLDEN", "1", 1);
    EXPECT_TRUE(tools::CompareGolden(m_dir, "columns", Columns(), {}));
    // The variable holds for the whole process: left set, the comparisons in the tests would
    // rewrite the golden instead of checking against it.
    unsetenv("QRV_UPDATE_GOLDEN");
    EXPECT_TRUE(fs::exists(m_dir / "columns.png"));
  }
  void TearDown() override { fs::remove_all(m_dir); }
  fs::path m_dir;
};

TEST_F(GoldenPicture, PassesWithinTheToleranceAndFailsBeyondWithThePicturesWritten) {
  EXPECT_TRUE(tools::CompareGolden(m_dir, "columns", Columns(2), {}));
  // Clears leftovers of an earlier run, so that the existence checks below prove that this failure
  // wrote the pictures.
  for (const char* f : {"columns.actual.png", "columns.expected.png", "columns.diff.png"}) fs::remove(f);
  bool matched = true;
  // One step past the shift of 2 that just passed. Every pixel is off by 3, so all 16 * 8 = 128
  // count as different.
  EXPECT_NONFATAL_FAILURE(matched = tools::CompareGolden(m_dir, "columns", Columns(3), {}), "128 pixels differ");
  EXPECT_FALSE(matched);
  for (const char* f : {"columns.actual.png", "columns.expected.png", "columns.diff.png"}) {
    EXPECT_TRUE(fs::exists(f)) << f << " in the test's directory";
    fs::remove(f);
  }
}

TEST_F(GoldenPicture, AllowedPixelsAndSizeMismatch) {
  tools::Picture one = Columns();
  one.rgba[0] = 200;  // one pixel far off
  tools::GoldenOptions allowOne;
  allowOne.allowedPixels = 1;
  EXPECT_TRUE(tools::CompareGolden(m_dir, "columns", one, allowOne));
  // The same picture with default options fails, so it was the allowance that let it pass above.
  EXPECT_NONFATAL_FAILURE(tools::CompareGolden(m_dir, "columns", one, {}), "1 pixels differ");
  tools::Picture wide{32, 8, std::vector<u8>(32 * 8 * 4, 255)};
  EXPECT_NONFATAL_FAILURE(tools::CompareGolden(m_dir, "columns", wide, {}), "the golden is 16x8");
  for (const char* f : {"columns.actual.png", "columns.expected.png", "columns.diff.png"}) fs::remove(f);
}

TEST_F(GoldenPicture, ComparesAtHalfSize) {
  // A picture twice the size, each pixel doubled, matches the golden shrunk back.
  const tools::Picture small = Columns();
  tools::Picture big{32, 16, std::vector<u8>(32 * 16 * 4)};
  for (u32 y = 0; y < 16; ++y)
    for (u32 x = 0; x < 32; ++x)
      for (u32 k = 0; k < 4; ++k) big.rgba[(y * 32 + x) * 4 + k] = small.rgba[((y / 2) * 16 + x / 2) * 4 + k];
  tools::GoldenOptions half;
  half.shrink = 2;
  EXPECT_TRUE(tools::CompareGolden(m_dir, "columns", big, half));
  // (0 + 100 + 200 + 100) / 4 = 100, while merely keeping the top left pixel would give 0. The
  // doubled picture above cannot tell the two apart, since its 2 x 2 blocks are uniform.
  const tools::Picture block{2, 2, {0, 0, 0, 255, 100, 100, 100, 255, 200, 200, 200, 255, 100, 100, 100, 255}};
  EXPECT_EQ(tools::Shrink(block, 2).rgba, (std::vector<u8>{100, 100, 100, 255})) << "box filter: the average";
}

}  // namespace
