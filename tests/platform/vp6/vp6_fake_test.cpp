// The fake kit that tests of the code above the kit select: counted decodes, prepared pictures
// in the kit's layout, chosen failures, the flat picture of a frame's first byte.
#include "vp6_fixture.h"

namespace vp6test {
namespace {

class Vp6Fake : public Vp6Test {
 protected:
  void SetUp() override {
    Vp6Test::SetUp();
    VP6HostUseFake(true);
  }
};

TEST_F(Vp6Fake, FirstByteGivesAFlatPictureAndDecodesAreCounted) {
  Start(64, 48);
  EXPECT_EQ(VP6HostFakeDecodes(), 0u);
  ASSERT_EQ(Decode({77, 1, 2}), 0);
  EXPECT_EQ(Pixel(0, 0, 0), 77);
  EXPECT_EQ(Pixel(0, 63 + 48, 47 + 48), 77) << "borders too";
  EXPECT_EQ(Pixel(2, 31, 23), 77);
  EXPECT_NE(Decode({}), 0);
  EXPECT_EQ(Pixel(0, 0, 0), 77);
  EXPECT_EQ(VP6HostFakeDecodes(), 2u);
  EXPECT_EQ(m_allocator.live.size(), 1u) << "the fake's buffer is kit memory too";
}

TEST_F(Vp6Fake, QueuedAnswersComeInOrder) {
  Start(33, 17);  // odd sizes: chroma 17 x 9
  const YUV_BUFFER_CONFIG c = Config();
  EXPECT_EQ(c.UVWidth, 17);
  EXPECT_EQ(c.UVHeight, 9);
  std::vector<uint8_t> y(33 * 17);
  for (size_t i = 0; i < y.size(); ++i) y[i] = uint8_t(i);
  VP6HostFakeQueuePicture(y, std::vector<uint8_t>(17 * 9, 60), std::vector<uint8_t>(17 * 9, 70));
  VP6HostFakeQueueFailure(5);
  VP6HostFakeQueuePicture(y, {}, {});  // planes of the wrong size
  ASSERT_EQ(Decode({1}), 0);
  EXPECT_EQ(Pixel(0, 0, 0), 0);
  EXPECT_EQ(Pixel(0, 32, 16), uint8_t(33 * 17 - 1));
  EXPECT_EQ(c.YBufferStart[48 * c.YStride + 48], uint8_t(33 * 16)) << "the bottom row first";
  EXPECT_EQ(Pixel(1, 16, 8), 60);
  EXPECT_EQ(Pixel(2, 16 + 23, 8), 70);
  const std::vector<uint8_t> good = Buffer();
  EXPECT_EQ(Decode({1}), 5);
  EXPECT_NE(Decode({1}), 0);
  EXPECT_EQ(Buffer(), good);
  ASSERT_EQ(Decode({9}), 0) << "the queue is empty again";
  EXPECT_EQ(Pixel(0, 5, 5), 9);
  EXPECT_EQ(VP6HostFakeDecodes(), 4u);
}

TEST_F(Vp6Fake, SelectionHoldsForInstancesStartedAfterIt) {
  Start(64, 48);
  VP6HostUseFake(false);
  ASSERT_EQ(Decode({200}), 0) << "still a fake instance";
  PB_INSTANCE* real = nullptr;
  ASSERT_EQ(VP6_StartDecoder(&real, 64, 48), 0);
  const uint8_t notAFrame[] = {200};
  EXPECT_NE(VP6_DecodeFrameToYUV(real, notAFrame, 1, 64, 48), 0);
  VP6_StopDecoder(&real);
}

}  // namespace
}  // namespace vp6test
