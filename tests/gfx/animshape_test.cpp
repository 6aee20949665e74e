// Animated shapes: frame positions in every play mode, rebinding only when the whole frame
// changes, compressed archives shown through their two display images, archives without frames,
// and the global list across copies.
#include "gfx/animshape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "gfxlib/shape.h"
#include "gfxlib/tar.h"
#include "system/alloc.h"
#include "writers/shpg.h"

namespace {

// A 4 x 4 RGBA8 image whose every byte is `fill`.
tools::ShpgImage AnimFrame(const char* name, uint8_t fill, bool compressed = false) {
  tools::ShpgImage image;
  image.name = name;
  image.id = 0x16;
  image.width = image.height = 4;
  image.pixels.assign(64, fill);
  image.compressed = compressed;
  return image;
}

// An archive in arena memory, where texture objects can point at its images.
class AnimArchive {
 public:
  explicit AnimArchive(const std::vector<tools::ShpgImage>& images) {
    const std::vector<uint8_t> bytes = tools::WriteShpg(images);
    m_size = bytes.size();
    m_data = static_cast<uint8_t*>(ZNK_allocalign(ZNK_LABEL, m_size, 32, ZNK_ALLOC_STD));
    std::memcpy(m_data, bytes.data(), m_size);
  }
  ~AnimArchive() { ZNK_free(m_data); }
  AnimArchive(const AnimArchive&) = delete;
  AnimArchive& operator=(const AnimArchive&) = delete;

  SHAPE* Shape() const { return reinterpret_cast<SHAPE*>(m_data); }
  size_t Size() const { return m_size; }
  SHAPE* Image(int k) const { return SHAPE_image(m_data, k); }

 private:
  uint8_t* m_data = nullptr;
  size_t m_size = 0;
};

AnimArchive& FourFrames() {
  static AnimArchive* s_archive =
      new AnimArchive({AnimFrame("0A1f", 0x10), AnimFrame("f1", 0x20), AnimFrame("f2", 0x30), AnimFrame("f3", 0x40)});
  return *s_archive;
}

int AnimListLength() {
  int n = 0;
  for (const AnimShape* s = AnimShape::GetFirstShape(); s; s = s->GetNextShape()) ++n;
  return n;
}

bool AnimListHolds(const AnimShape* shape) {
  for (const AnimShape* s = AnimShape::GetFirstShape(); s; s = s->GetNextShape())
    if (s == shape) return true;
  return false;
}

class AnimShapeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { mallocinit(); }
};

TEST_F(AnimShapeTest, InitReadsTheFirstImagesNameAsAHexadecimalId) {
  const AnimShape shape(FourFrames().Shape(), FourFrames().Size());
  EXPECT_STREQ(shape.GetName(), "0A1f");
  EXPECT_EQ(shape.GetShapeId(), 0xA1Fu);
  EXPECT_EQ(shape.GetFrameCount(), 4);
  EXPECT_EQ(shape.GetMode(), AnimShape::kLoop);
  EXPECT_EQ(shape.GetRate(), 30.0f);
  EXPECT_EQ(shape.GetPosition(), -1.0f);
  EXPECT_FALSE(shape.IsCompressed());
  EXPECT_EQ(shape.GetCurrentImage(), nullptr);
  EXPECT_EQ(shape.GetNextImage(), nullptr);
}

TEST_F(AnimShapeTest, HexStrToIntShiftsEveryCharacter) {
  const struct {
    const char* text;
    uint32_t value;
  } cases[] = {{"0A1f", 0xA1F}, {"zz", 0}, {"1z", 0x10}, {"ab  ", 0xAB00}, {"", 0}, {nullptr, 0}};
  for (const auto& c : cases) EXPECT_EQ(AnimShape::HexStrToInt(c.text), c.value) << (c.text ? c.text : "null");
}

// Each case from a fresh shape of four frames: position and mode before, the advance, and what
// follows; frame -1 means no new frame was chosen.
TEST_F(AnimShapeTest, FramesAdvanceByMode) {
  const float kHuge = 1e30f;
  const struct {
    char mode;
    float from;
    float by;
    float to;
    char modeAfter;
    int frame;
  } cases[] = {
      {'L', 3.5f, 1.0f, 0.5f, 'L', 0},
      {'L', 0.5f, -2.0f, 0.0f, 'L', -1},  // forward never goes below 0
      {'L', 0.0f, 9.0f, 1.0f, 'L', 1},    // more than one loop at once
      {'l', 0.5f, 1.0f, 3.5f, 'l', 3},
      {'l', 0.0f, 4.0f, 0.0f, 'l', -1},
      {'O', 3.2f, 2.0f, 3.0f, '-', -1},  // already on frame 3
      {'O', 1.0f, 5.0f, 3.0f, '-', 3},
      {'o', 0.5f, 1.0f, 0.0f, '-', -1},
      {'P', 3.5f, 1.0f, 2.5f, 'p', 2},
      {'p', 0.5f, 1.0f, 0.5f, 'P', -1},
      {'P', 0.0f, 14.5f, 0.5f, 'P', -1},  // two whole periods of 7 and a half
      {'P', 0.0f, 4.0f, 3.0f, 'p', 3},
      {'-', -1.0f, 1.0f, 0.0f, '-', 0},  // held, but brought into range: a new shape shows frame 0
      {'x', 2.5f, 1.0f, 2.5f, 'x', -1},
      {'L', 1.0f, kHuge, std::fmod(1.0f + kHuge, 4.0f), 'L', int(std::fmod(1.0f + kHuge, 4.0f))},
      {'L', 1.5f, std::numeric_limits<float>::quiet_NaN(), 1.5f, 'L', -1},
      {'L', 1.5f, std::numeric_limits<float>::infinity(), 1.5f, 'L', -1},
  };
  for (const auto& c : cases) {
    AnimShape shape(FourFrames().Shape(), FourFrames().Size());
    shape.SetMode(c.mode);
    shape.SetPosition(c.from);
    shape.AdvanceFrames(c.by);
    SCOPED_TRACE(testing::Message() << c.mode << " from " << c.from << " by " << c.by);
    EXPECT_FLOAT_EQ(shape.GetPosition(), c.to);
    EXPECT_EQ(shape.GetMode(), c.modeAfter);
    EXPECT_EQ(shape.IsRebindPending(), c.frame >= 0);
    EXPECT_EQ(shape.GetNextImage(), c.frame >= 0 ? FourFrames().Image(c.frame) : nullptr);
  }
}

TEST_F(AnimShapeTest, AHugePingPongAdvanceComesBackInRange) {
  AnimShape shape(FourFrames().Shape(), FourFrames().Size());
  for (char mode : {'P', 'p', 'l'}) {
    shape.SetMode(mode);
    shape.AdvanceFrames(3e38f);
    EXPECT_GE(shape.GetPosition(), 0.0f) << mode;
    EXPECT_LT(shape.GetPosition(), 4.0f) << mode;
  }
}

TEST_F(AnimShapeTest, TexturesFollowTheWholeFrameOnlyWhenRebound) {
  AnimShape shape(FourFrames().Shape(), FourFrames().Size());
  QelGL::TAR first(FourFrames().Image(3));
  QelGL::TAR second(FourFrames().Image(3));
  shape.RegisterTAR(first);
  shape.RegisterTAR(second);
  shape.Update(1.0f);  // from -1 to 0: frame 0
  EXPECT_EQ(first.GetShape(), FourFrames().Image(3)) << "not before the rebind";
  shape.RebindTARs();
  EXPECT_EQ(first.GetShape(), FourFrames().Image(0));
  EXPECT_EQ(second.GetShape(), FourFrames().Image(0));
  EXPECT_EQ(shape.GetCurrentImage(), FourFrames().Image(0));

  // Two updates inside frame 0 choose nothing; a rebind then leaves the textures alone.
  shape.Update(0.5f);
  shape.Update(0.5f);
  EXPECT_FALSE(shape.IsRebindPending());
  second.SwapShape(FourFrames().Image(2));
  shape.RebindTARs();
  EXPECT_EQ(second.GetShape(), FourFrames().Image(2));

  // 30 frames a second: two ticks is one frame.
  shape.Update(1.0f);
  shape.RebindTARs();
  EXPECT_EQ(first.GetShape(), FourFrames().Image(1));
  EXPECT_EQ(second.GetShape(), FourFrames().Image(1));
}

TEST_F(AnimShapeTest, RegistrationsKeepDuplicatesAndUnregisterTheFirst) {
  AnimShape shape(FourFrames().Shape(), FourFrames().Size());
  QelGL::TAR a, b, absent;
  for (QelGL::TAR* t : {&a, &b, &a}) shape.RegisterTAR(*t);
  shape.UnRegisterTAR(absent);
  shape.UnRegisterTAR(a);
  EXPECT_EQ(shape.GetTARs(), (std::vector<QelGL::TAR*>{&b, &a}));
}

// Frames stored packed are unpacked by turns into the last two images, and the textures show
// the one just filled.
TEST_F(AnimShapeTest, ACompressedArchiveShowsItsFramesThroughTheTwoDisplayImages) {
  const AnimArchive archive({AnimFrame("c0", 0x11, true), AnimFrame("c1", 0x22, true), AnimFrame("c2", 0x33, true),
                             AnimFrame("d0", 0), AnimFrame("d1", 0)});
  AnimShape shape(archive.Shape(), archive.Size());
  EXPECT_TRUE(shape.IsCompressed());
  EXPECT_EQ(shape.GetFrameCount(), 3);
  EXPECT_EQ(shape.GetCurrentImage(), archive.Image(3));
  EXPECT_EQ(shape.GetNextImage(), archive.Image(4));
  QelGL::TAR tar(archive.Image(3));
  shape.RegisterTAR(tar);
  const struct {
    int display;
    uint8_t fill;
  } shown[] = {{4, 0x11}, {3, 0x22}, {4, 0x33}, {3, 0x11}};
  shape.Update(1.0f);
  for (const auto& s : shown) {
    shape.RebindTARs();
    ASSERT_EQ(tar.GetShape(), archive.Image(s.display));
    const uint8_t* pixels = SHAPE_data(tar.GetShape());
    EXPECT_EQ(pixels[0], s.fill);
    EXPECT_EQ(pixels[63], s.fill);
    shape.StepToNextFrame();
  }
}

TEST_F(AnimShapeTest, AnArchiveWithoutFramesGivesAStoppedShape) {
  const AnimArchive empty({});
  const AnimArchive twoPacked({AnimFrame("d0", 0, true), AnimFrame("d1", 0)});
  const std::vector<uint8_t> notAnArchive(64, 0x5A);
  struct {
    SHAPE* shape;
    size_t size;
  } cases[] = {{empty.Shape(), empty.Size()},
               {twoPacked.Shape(), twoPacked.Size()},
               {FourFrames().Shape(), 8},  // its header does not fit
               {reinterpret_cast<SHAPE*>(const_cast<uint8_t*>(notAnArchive.data())), notAnArchive.size()},
               {nullptr, 0}};
  for (const auto& c : cases) {
    AnimShape shape(c.shape, c.size);
    shape.SetMode(AnimShape::kLoop);  // even played, it has nothing to play
    shape.Update(10.0f);
    shape.AdvanceFrames(1.0f);
    EXPECT_EQ(shape.GetFrameCount(), 0);
    EXPECT_FALSE(shape.IsRebindPending());
    EXPECT_EQ(shape.GetPosition(), -1.0f);
  }
  EXPECT_EQ(AnimShape(empty.Shape(), empty.Size()).GetMode(), AnimShape::kStopped);
}

TEST_F(AnimShapeTest, CopiesAndTheirSourcesLeaveTheGlobalListWhenDestroyed) {
  const int before = AnimListLength();
  {
    AnimShape source(FourFrames().Shape(), FourFrames().Size());
    QelGL::TAR tar;
    source.RegisterTAR(tar);
    source.SetMode('O');
    {
      AnimShape copy(source);
      EXPECT_EQ(AnimListLength(), before + 2);
      EXPECT_EQ(copy.GetTARs(), source.GetTARs());
      EXPECT_EQ(copy.GetMode(), 'O');
      AnimShape assigned;
      assigned = source;
      const AnimShape& same = assigned;
      assigned = same;  // assigning a shape to itself changes nothing
      EXPECT_EQ(assigned.GetTARs(), source.GetTARs());
      EXPECT_EQ(AnimListLength(), before + 3);
    }
    EXPECT_EQ(AnimListLength(), before + 1);
    EXPECT_TRUE(AnimListHolds(&source));
  }
  EXPECT_EQ(AnimListLength(), before);

  // A growing vector copies its shapes and destroys the old ones: the list holds exactly the
  // shapes alive.
  std::vector<AnimShape> shapes;
  for (int i = 0; i < 9; ++i) shapes.emplace_back(FourFrames().Shape(), FourFrames().Size());
  EXPECT_EQ(AnimListLength(), before + 9);
  for (const AnimShape& s : shapes) EXPECT_TRUE(AnimListHolds(&s));
  shapes.erase(shapes.begin());
  EXPECT_EQ(AnimListLength(), before + 8);
  for (const AnimShape& s : shapes) EXPECT_TRUE(AnimListHolds(&s));
  shapes.clear();
  EXPECT_EQ(AnimListLength(), before);
}

}  // namespace
