// The decoder and the VP6 codec over the fake kit, fed by the A/V player from written movies.

#include "movie_fixture.h"
#include "videolib/vp6codec_local.h"

using namespace videotest;

namespace {

// A source that has nothing to give.
void NoChunk(ZMVP::DECODER*, ZMVP::STREAMER*, ZMVP::CHUNK** chunk) { *chunk = nullptr; }
void NoRelease(ZMVP::DECODER*, ZMVP::STREAMER*, ZMVP::CHUNK*) {}

}  // namespace

TEST_F(MovieTest, DecoderWithoutCodecAnswersZeroAndNoFrame) {
  const ZMVP::CODEC_IDATA idata(nullptr, NoChunk, NoRelease, 1);
  ZMVP::DECODER decoder(&idata);
  EXPECT_EQ(decoder.GetFrame(0), nullptr);
  EXPECT_EQ(decoder.GetCurrentFrameNumber(), 0u);
  EXPECT_EQ(decoder.GetFrameRate(), 0.0f);
  EXPECT_EQ(ZMVP::CODEC_IDATA().m_MaxFramesOutstanding, 2u);
}

// The head chunk is taken by the codec's set-up and counts as a frame.
TEST_F(MovieTest, FirstFrameIsTheOneAfterTheHead) {
  ZMVP::AV_PLAYER& p = Play({Head(64, 48, 30, 1), Key(10), Inter(20), Inter(30)});
  ZMVP::FRAME* f = p.GetFirstFrame(1, 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->m_FrameType, ZMVP::FRAME_VP6);
  EXPECT_EQ(f->m_Shp->width, 64);
  EXPECT_EQ(f->m_Shp->height, 48);
  EXPECT_EQ(TopLeftY(f), 10);
  EXPECT_EQ(p.CurFrame(), 2u);
  EXPECT_FLOAT_EQ(p.Decoder()->GetFrameRate(), 30.0f);
  p.Decoder()->ReleaseFrame(f);
  f = p.GetFrame(2);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(TopLeftY(f), 20);
  p.Decoder()->ReleaseFrame(f);
}

TEST_F(MovieTest, FrameWithoutHeadGivesNoPicture) {
  ZMVP::AV_PLAYER& p = Play({Key(10), Inter(20)});
  EXPECT_EQ(p.GetFirstFrame(1, 0), nullptr);
  EXPECT_EQ(p.Decoder()->GetCurrentFrameNumber(), 0u);
}

// Unknown chunks between the video chunks are passed over.
TEST_F(MovieTest, UnknownChunksAreSkipped) {
  ZMVP::AV_PLAYER& p = Play({{tools::Vp6ChunkTag("MXzz"), {1, 2}}, Head(), {tools::Vp6ChunkTag("Qabc"), {}}, Key(7)});
  ZMVP::FRAME* f = p.GetFirstFrame(1, 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(TopLeftY(f), 7);
  p.Decoder()->ReleaseFrame(f);
}

// Catching up, counted from the frame number of the chunk in hand: up to 16 frames behind one
// frame is decoded and not shown; 17 or more jump to the next key frame.
TEST_F(MovieTest, CatchUpDropsOneFrameOrSkipsToKeyFrame) {
  struct Case {
    uint32_t ahead;
    int shown;
    uint32_t counter;
  };
  for (const Case c : {Case{0, 20, 3}, Case{1, 30, 4}, Case{16, 30, 4}, Case{17, 50, 6}}) {
    SCOPED_TRACE(c.ahead);
    ZMVP::AV_PLAYER& p = Play({Head(), Key(10), Inter(20), Inter(30), Inter(40), Key(50), Inter(60)});
    ZMVP::FRAME* f = p.GetFirstFrame(1, 0);
    ASSERT_NE(f, nullptr);
    p.Decoder()->ReleaseFrame(f);
    const int skipsBefore = ZMVP::ZMVP_global_VP6_skipK;
    f = p.GetFrame(float(p.CurFrame() + 1 + c.ahead));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(TopLeftY(f), c.shown);
    EXPECT_EQ(p.CurFrame(), c.counter);
    EXPECT_EQ(ZMVP::ZMVP_global_VP6_skipK - skipsBefore, c.ahead >= 17 ? 1 : 0);
    p.Decoder()->ReleaseFrame(f);
  }
}

TEST_F(MovieTest, MovieEndingDuringKeyFrameSkipGivesNull) {
  ZMVP::AV_PLAYER& p = Play({Head(), Key(10), Inter(20), Inter(30)});
  ZMVP::FRAME* f = p.GetFirstFrame(1, 0);
  ASSERT_NE(f, nullptr);
  p.Decoder()->ReleaseFrame(f);
  EXPECT_EQ(p.GetFrame(40.0f), nullptr);
}

// A frame the kit refuses shows the last good picture again; before any good picture the next
// frame is tried instead, so no frame points at the 4 x 1 image retyped to the movie's size.
TEST_F(MovieTest, RefusedFrameShowsLastGoodPicture) {
  ZMVP::AV_PLAYER& p = Play({Head(), BadInter(), Key(10), BadInter(), Inter(30)});
  ZMVP::FRAME* f = p.GetFirstFrame(1, 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(TopLeftY(f), 10);
  EXPECT_EQ(p.CurFrame(), 3u);
  p.Decoder()->ReleaseFrame(f);
  f = p.GetFrame(3);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(TopLeftY(f), 10);
  EXPECT_EQ(p.CurFrame(), 4u);
  p.Decoder()->ReleaseFrame(f);
}

// A head the kit cannot play refuses the codec, and a head chunk too short for its fields is
// released unread: either way the movie ends at once.
TEST_F(MovieTest, UnplayableHeadEndsTheMovie) {
  std::vector<uint8_t> shortHead = Head().payload;
  shortHead.resize(16);
  const std::vector<tools::ChunkDesc> heads = {
      Head(0, 48), Head(64, 0), Head(4096, 48), Head(64, 48, 30, 0), {tools::Vp6ChunkTag("MVhd"), shortHead}};
  for (const tools::ChunkDesc& head : heads) {
    ZMVP::AV_PLAYER& p = Play({head, Key(10), Inter(20)});
    EXPECT_EQ(p.GetFirstFrame(1, 0), nullptr);
    EXPECT_EQ(p.GetFrame(5), nullptr);
  }
}

// The kit's memory comes from the library's hook through the codec's allocator, which counts it.
TEST_F(MovieTest, KitMemoryIsCountedAndGivenBack) {
  ZMVP::MyAllocator& a = ZMVP::VP6_kitallocator();
  const uint32_t before = a.mMemUsage;
  {
    ZMVP::AV_PLAYER& p = Play({Head(64, 48), Key(10)});
    ZMVP::FRAME* f = p.GetFirstFrame(1, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_GE(a.mMemUsage - before, uint32_t((64 + 96) * (48 + 96) * 3 / 2));
    EXPECT_GE(a.mHighWater, a.mMemUsage);
    p.Decoder()->ReleaseFrame(f);
    m_player.reset();
  }
  EXPECT_EQ(a.mMemUsage, before);
}

// The same catch-up over the real decoder kit, on written key and repeat frames: 16 behind
// decodes the dropped repeat frame and shows the next one (still the first key frame's picture),
// 17 behind jumps to the second key frame.
TEST_F(MovieTest, CatchUpOverTheRealKit) {
  VP6HostUseFake(false);
  auto key = [](uint8_t level) {
    return tools::Vp6KeyFrameChunk(tools::WriteVp6KeyFrame(tools::Vp6FlatPicture(32, 32, level, 128, 128), 63));
  };
  const tools::ChunkDesc repeat = tools::Vp6InterFrameChunk(tools::WriteVp6RepeatFrame(32, 32));
  const int first = tools::Vp6CodedLevel(60, 63), second = tools::Vp6CodedLevel(180, 63);
  for (const uint32_t ahead : {16u, 17u}) {
    SCOPED_TRACE(ahead);
    ZMVP::AV_PLAYER& p = Play({Head(32, 32), key(60), repeat, repeat, repeat, key(180), repeat});
    ZMVP::FRAME* f = p.GetFirstFrame(1, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(TopLeftY(f), first);
    p.Decoder()->ReleaseFrame(f);
    f = p.GetFrame(float(p.CurFrame() + 1 + ahead));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(TopLeftY(f), ahead == 16 ? first : second);
    EXPECT_EQ(p.CurFrame(), ahead == 16 ? 4u : 6u);
    p.Decoder()->ReleaseFrame(f);
  }
}

// The constructor hands memory images over without their sizes: such an image is never walked
// (nothing says where it ends), so the movie has no frames.
TEST_F(MovieTest, AMemoryImageWithoutItsSizeIsNotRead) {
  const std::vector<uint8_t> image = tools::WriteZmvpMovie({Head(), Key(10)});
  ZMVP::AV_PLAYER p(reinterpret_cast<const char*>(image.data()), 64 * 1024, 0, nullptr, 0, 0, ZMVP::LOAD_MEMORY,
                    ZMVP::SOUND_OFF);
  EXPECT_EQ(p.GetFirstFrame(1, 0), nullptr);
}
