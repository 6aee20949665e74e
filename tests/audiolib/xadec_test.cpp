// The XA ADPCM decoder on hand-made blocks: the tables, the prediction, raw blocks, buffered
// partial blocks, feeds and their byte sizes.
#include "audiolib/xadec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "writers/xaadpcm.h"

namespace {

// One ADPCM block: the header, then the 28 nibbles given (high nibble first in each byte).
std::vector<uint8_t> XadecBlock(uint8_t header, const std::vector<uint8_t>& nibbles) {
  std::vector<uint8_t> b(XA_BLOCKBYTES, 0);
  b[0] = header;
  for (size_t i = 0; i < nibbles.size() && i < 28; ++i) b[1 + i / 2] |= uint8_t((nibbles[i] & 15) << (i % 2 ? 0 : 4));
  return b;
}

std::vector<uint8_t> XadecRawBlock(int16_t head1, int16_t head2, const std::vector<int16_t>& samples) {
  std::vector<uint8_t> b{XA_RAWBLOCKMARK};
  auto put = [&](int16_t v) {
    b.push_back(uint8_t(uint16_t(v) >> 8));
    b.push_back(uint8_t(v));
  };
  put(head1);
  put(head2);
  for (int i = 0; i < XA_BLOCKSAMPLES; ++i) put(samples[size_t(i)]);
  return b;
}

std::vector<uint8_t> XadecJoin(std::initializer_list<std::vector<uint8_t>> blocks) {
  std::vector<uint8_t> out;
  for (const auto& b : blocks) out.insert(out.end(), b.begin(), b.end());
  return out;
}

std::vector<float> XadecAll(Snd::CQelXABLKDecf& d, const std::vector<uint8_t>& bytes, int samples) {
  std::vector<float> out(size_t(samples) + 28, -1.0f);
  EXPECT_EQ(d.Feed(bytes.data(), int(bytes.size()), samples), 0);
  float* p = out.data();
  EXPECT_EQ(d.Decode(&p, samples), samples);
  out.resize(size_t(samples));
  return out;
}

TEST(XaTables, ResidualsScaleTheSignedNibbleAndHighShiftsPredictOnly) {
  EXPECT_EQ(xatablef[0][7], 28672.0f);
  EXPECT_EQ(xatablef[0][8], -32768.0f);
  EXPECT_EQ(xatablef[12][7], 7.0f);
  EXPECT_EQ(xatablef[12][8], -8.0f);
  EXPECT_EQ(xatablef[4][15], -256.0f);
  for (int s = 13; s < 16; ++s) {
    for (int n = 0; n < 16; ++n) EXPECT_EQ(xatablef[s][n], 0.0f) << s << " " << n;
  }
  EXPECT_EQ(xafilterf[0][2], 1.796875f);
  EXPECT_EQ(xafilterf[1][3], -0.859375f);
}

TEST(XaDecoder, FilterZeroShiftZeroGivesTheNibbleTimes4096) {
  Snd::CQelXABLKDecf d;
  const auto out = XadecAll(d, XadecBlock(0x00, {7, 8, 1, 15}), 28);
  EXPECT_EQ(out[0], 28672.0f);
  EXPECT_EQ(out[1], -32768.0f);
  EXPECT_EQ(out[2], 4096.0f);
  EXPECT_EQ(out[3], -4096.0f);
  EXPECT_EQ(out[4], 0.0f);
}

TEST(XaDecoder, FilterOneFromAThousandWithANullResidual) {
  Snd::CQelXABLKDecf d;
  const XAFSTATE history{1000.0f, 0.0f};
  d.SetState(&history);
  const auto out = XadecAll(d, XadecBlock(0x1C, {}), 28);
  EXPECT_EQ(out[0], 937.5f);
  EXPECT_EQ(out[1], 937.5f * 0.9375f);
}

// Shifts 13 to 15 leave only the prediction, whatever the nibbles; filters past 3 predict as 0.
TEST(XaDecoder, HighShiftsPredictOnlyAndUnknownFiltersActAsFilterZero) {
  struct Case {
    uint8_t header;
    float first, second;
  };
  const float p0 = 1.796875f * 1000.0f - 0.8125f * 500.0f;
  const Case cases[] = {
      {0x2D, p0, 1.796875f * p0 - 0.8125f * 1000.0f},
      {0x2E, p0, 1.796875f * p0 - 0.8125f * 1000.0f},
      {0x2F, p0, 1.796875f * p0 - 0.8125f * 1000.0f},
      {0x4C, 7.0f, -1.0f},  // filter 4
      {0xFC, 7.0f, -1.0f},  // filter 15
  };
  for (const Case& c : cases) {
    Snd::CQelXABLKDecf d;
    const XAFSTATE history{1000.0f, 500.0f};
    d.SetState(&history);
    const auto out = XadecAll(d, XadecBlock(c.header, {7, 15}), 28);
    EXPECT_FLOAT_EQ(out[0], c.first) << int(c.header);
    EXPECT_FLOAT_EQ(out[1], c.second) << int(c.header);
  }
}

// 30 of 56 samples: block 1 whole and 2 of block 2; the next 26 come from the decoder's buffer,
// so the input may be gone by then.
TEST(XaDecoder, APartialBlockIsServedFromItsBufferOnTheNextCall) {
  std::vector<int16_t> pcm(56);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(3000 - 97 * int(i));
  tools::XaEncoder e;
  std::vector<uint8_t> bytes = e.Encode(pcm);
  ASSERT_EQ(bytes.size(), 30u);
  Snd::CQelXABLKDecf d;
  ASSERT_EQ(d.Feed(bytes.data(), int(bytes.size()), 56), 0);
  std::vector<float> out(64, 0.0f);
  float* p = out.data();
  ASSERT_EQ(d.Decode(&p, 30), 30);
  std::fill(bytes.begin(), bytes.end(), uint8_t(0x2F));
  float* rest = out.data() + 30;
  ASSERT_EQ(d.Decode(&rest, 40), 26);
  for (size_t i = 0; i < 56; ++i) EXPECT_EQ(out[i], e.Decoded()[i]) << i;
  EXPECT_EQ(d.Decode(&rest, 10), 0);
}

TEST(XaDecoder, RawBlocksPassThroughAndHandOnTheirHistory) {
  std::vector<int16_t> raw(28);
  for (int i = 0; i < 28; ++i) raw[size_t(i)] = int16_t(-20000 + 1111 * i);
  // Header values that differ from the block's last samples show which history is used.
  const auto run = XadecJoin({XadecBlock(0x0C, {3}), XadecRawBlock(400, 200, raw), XadecBlock(0x1C, {})});
  Snd::CQelXABLKDecf d;
  const auto out = XadecAll(d, run, 84);
  for (int i = 0; i < 28; ++i) EXPECT_EQ(out[size_t(28 + i)], float(raw[size_t(i)])) << i;
  EXPECT_EQ(out[56], 0.9375f * float(raw[27]));

  // A feed that ends on the raw block hands its header values to the next feed.
  Snd::CQelXABLKDecf e;
  const auto first = XadecJoin({XadecBlock(0x0C, {3}), XadecRawBlock(400, 200, raw)});
  XadecAll(e, first, 56);
  EXPECT_EQ(e.GetState().sample1, 400.0f);
  EXPECT_EQ(e.GetState().sample2, 200.0f);
  const auto next = XadecAll(e, XadecBlock(0x2C, {}), 28);
  EXPECT_EQ(next[0], 1.796875f * 400.0f - 0.8125f * 200.0f);
}

TEST(XaDecoder, FeedRefusesNullDataAndAFeedStillPending) {
  const auto block = XadecBlock(0x00, {1});
  Snd::CQelXABLKDecf d;
  float out[32];
  float* p = out;
  EXPECT_EQ(d.Decode(&p, 28), 0);  // nothing fed
  EXPECT_EQ(d.Feed(nullptr, 15, 28), -1);
  ASSERT_EQ(d.Feed(block.data(), 15, 28), 0);
  EXPECT_EQ(d.Feed(block.data(), 15, 28), -1);
  ASSERT_EQ(d.Decode(&p, 10), 10);
  EXPECT_EQ(d.Feed(block.data(), 15, 28), -1);
  ASSERT_EQ(d.Decode(&p, 18), 18);
  EXPECT_EQ(d.Feed(block.data(), 15, 28), 0);
}

// Decoding stops at the end of the fed bytes: what the count asks beyond them is silence, and
// the guard bytes after them are never read (the checked build would see it).
TEST(XaDecoder, SamplesBeyondTheFedBytesAreSilence) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int samples;
    int sounding;
  };
  const std::vector<uint8_t> raw = XadecRawBlock(0, 0, std::vector<int16_t>(28, 1234));
  const Case cases[] = {
      {"a block and a half", XadecJoin({XadecBlock(0x00, std::vector<uint8_t>(28, 1)), {0x00, 0x11, 0x11}}), 84, 28},
      {"a cut raw block",
       XadecJoin({XadecBlock(0x00, std::vector<uint8_t>(28, 1)), std::vector<uint8_t>(raw.begin(), raw.begin() + 40)}),
       70, 28},
      {"nothing", {}, 30, 0},
  };
  for (const Case& c : cases) {
    auto* heap = new uint8_t[c.bytes.size() + 1];
    if (!c.bytes.empty()) std::memcpy(heap, c.bytes.data(), c.bytes.size());
    Snd::CQelXABLKDecf d;
    ASSERT_EQ(d.Feed(heap, int(c.bytes.size()), c.samples), 0) << c.name;
    std::vector<float> out(size_t(c.samples) + 28, -1.0f);
    int got = 0;
    while (got < c.samples) {
      float* at = out.data() + got;
      const int n = d.Decode(&at, 13);
      ASSERT_GT(n, 0) << c.name;
      got += n;
    }
    EXPECT_EQ(got, c.samples) << c.name;
    for (int i = 0; i < c.samples; ++i)
      EXPECT_EQ(out[size_t(i)], i < c.sounding ? 4096.0f : 0.0f) << c.name << " " << i;
    delete[] heap;
  }
}

}  // namespace
