// The raw channels: interpolation of scalars and rotations, the vector channel's fourth float,
// and which channels are equal enough to be shared.
#include "writers/rawchannel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "channelblock.h"
#include "character/channelops_local.h"
#include "character/rawchannels.h"
#include "character/scalarcodecs_local.h"
#include "system/alloc.h"

using Dornal::Character::Evaluator;
using Dornal::Character::F1Channel;
using Dornal::Character::F3Channel;
using Dornal::Character::F4Channel;
using testchannel::Restore;

namespace {

// The keys go in as given, so a test can pair keys that aren't neighbours or lie past the end.
Evaluator::Timestamp RawBetween(uint32_t key0, uint32_t key1, float fraction) { return {0.0f, key0, key1, fraction}; }

TEST(RawChannels, ScalarsInterpolateLinearly) {
  Evaluator* channel = Restore([](tools::RawChannelWriter& w) { return w.F1({1.0f, 3.0f, -1.0f}); });
  ASSERT_NE(channel, nullptr);
  ASSERT_NE(channel->GetOperations(), nullptr);
  EXPECT_EQ(channel->GetOperations()->family, Evaluator::Family::kScalar);
  float out = 0.0f;
  // A quarter of the way from 1 to 3 is 1 + 0.25 * 2 = 1.5.
  channel->Evaluate(RawBetween(0, 1, 0.25f), &out);
  EXPECT_FLOAT_EQ(out, 1.5f);
  channel->Evaluate(RawBetween(1, 2, 1.0f), &out);
  EXPECT_FLOAT_EQ(out, -1.0f);
  channel->Evaluate(RawBetween(7, 9, 0.5f), &out);  // keys past the last read the last
  EXPECT_FLOAT_EQ(out, -1.0f);
  EXPECT_FALSE(channel->IsConstant());
  // Values two apart quantise exactly to 8 bits.
  Evaluator* best = channel->Optimize();
  EXPECT_NE(best->As<Dornal::Character::F1Quant8>(), nullptr);
  // The channel that Optimize hands back here is an F1Quant8 rather than the raw channel, and the
  // test releases it itself.
  Dornal::Character::ChannelOps::FreeChannel(best);
}

TEST(RawChannels, VectorsWriteTheirAxesAndOne) {
  Evaluator* channel = Restore([](tools::RawChannelWriter& w) {
    return w.F3({1.0f, 2.0f}, {3.0f, 4.0f}, {5.0f, 5.0f});
  });
  ASSERT_NE(channel, nullptr);
  float out[4] = {};
  // The buffer starts at zero, so the 1 expected in the fourth float must have been written by
  // Evaluate.
  channel->Evaluate(RawBetween(0, 1, 0.5f), out);
  EXPECT_FLOAT_EQ(out[0], 1.5f);
  EXPECT_FLOAT_EQ(out[1], 3.5f);
  EXPECT_FLOAT_EQ(out[2], 5.0f);
  EXPECT_FLOAT_EQ(out[3], 1.0f);
  // Unlike the scalar channel above, a vector channel returns itself from Optimize, so there is no
  // second channel to free.
  EXPECT_EQ(channel->Optimize(), channel);
}

TEST(RawChannels, RotationsInterpolateAndRenormalise) {
  // About 0.7071, the sine and cosine of 45 degrees: the second key is a quarter turn about z. The
  // third key is its negation, which as a quaternion stands for the same rotation.
  const float half = std::sqrt(0.5f);
  Evaluator* channel = Restore([&](tools::RawChannelWriter& w) {
    return w.F4({{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, half, half}, {0.0f, 0.0f, -half, -half}});
  });
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(channel->GetOperations()->family, Evaluator::Family::kRotation);
  struct Case {
    uint32_t key0, key1;
    float fraction;
    float z, w;
  };
  // Halfway to a quarter turn is 45 degrees, whose quaternion holds the sine and cosine of 22.5
  // degrees: about 0.3827 and 0.9239.
  const float quarter = std::sin(3.14159265f / 8.0f), quarterW = std::cos(3.14159265f / 8.0f);
  // The last case shows why the hemisphere matters. Keys 1 and 2 blended as they stand would
  // cancel to a zero quaternion, which can't be normalised.
  const Case cases[] = {
      {0, 1, 0.0f, 0.0f, 1.0f},         // fraction 0: the first key
      {0, 1, 1.0f, half, half},         // fraction 1: the second key, normalised
      {0, 1, 0.5f, quarter, quarterW},  // halfway
      {0, 2, 0.5f, quarter, quarterW},  // the second key in the other hemisphere: towards its negation
      {1, 2, 0.5f, half, half},         // the same rotation either way
  };
  for (const Case& c : cases) {
    float out[4] = {};
    channel->Evaluate(RawBetween(c.key0, c.key1, c.fraction), out);
    EXPECT_NEAR(out[0], 0.0f, 1e-4f) << c.key0 << c.key1 << c.fraction;
    EXPECT_NEAR(out[1], 0.0f, 1e-4f);
    EXPECT_NEAR(out[2], c.z, 1e-4f) << c.key0 << c.key1 << c.fraction;
    EXPECT_NEAR(out[3], c.w, 1e-4f) << c.key0 << c.key1 << c.fraction;
  }
  const auto* raw = static_cast<F4Channel*>(channel)->As<F4Channel>();
  ASSERT_NE(raw, nullptr);
  float x, y, z, w;
  raw->Get(1, x, y, z, w);
  EXPECT_NEAR(z, half, 1.0f / 32767.0f);
  // Components are stored as 16-bit integers in steps of 1/32767. Here 0.70711 * 32767 is about
  // 23169.8, which is rounded to 23170 and not cut off.
  EXPECT_EQ(raw->Component(1, 2), 23170);
}

TEST(RawChannels, ScalarsWithinToleranceAreShared) {
  auto* a = static_cast<F1Channel*>(Restore([](tools::RawChannelWriter& w) { return w.F1({1.0f, 2.0f}); }));
  auto* b = static_cast<F1Channel*>(Restore([](tools::RawChannelWriter& w) { return w.F1({1.0009f, 1.9991f}); }));
  // The second key is off by 0.0011, where those of b are off by 0.0009 at most, so the two lists
  // bracket the tolerance from both sides.
  auto* c = static_cast<F1Channel*>(Restore([](tools::RawChannelWriter& w) { return w.F1({1.0f, 2.0011f}); }));
  auto* d = static_cast<F1Channel*>(Restore([](tools::RawChannelWriter& w) { return w.F1({1.0f}); }));
  ASSERT_TRUE(a && b && c && d);
  EXPECT_TRUE(*a == *b);
  EXPECT_FALSE(*a == *c);
  EXPECT_FALSE(*a == *d);
  // The order of these calls matters: a is asked first and stands for itself, and so becomes the
  // channel that b is replaced by.
  EXPECT_EQ(a->Substitution(), a);
  EXPECT_EQ(static_cast<Serializable*>(b)->Substitution(), a);  // through the class record
  EXPECT_EQ(c->Substitution(), c);
}

TEST(RawChannels, VectorsAreNeverEqualAndRotationsOnlyWhenIdentical) {
  auto vector = [](tools::RawChannelWriter& w) { return w.F3({1.0f}, {2.0f}, {3.0f}); };
  auto* a = static_cast<F3Channel*>(Restore(vector));
  auto* b = static_cast<F3Channel*>(Restore(vector));
  ASSERT_TRUE(a && b);
  // Even a comparison with itself yields false, so two vector channels built from the same keys
  // each remain their own substitute.
  EXPECT_FALSE(*a == *a);
  EXPECT_EQ(a->Substitution(), a);
  EXPECT_EQ(b->Substitution(), b);

  auto* p = static_cast<F4Channel*>(Restore([](tools::RawChannelWriter& w) { return w.F4({{0, 0, 0, 1}}); }));
  auto* q = static_cast<F4Channel*>(Restore([](tools::RawChannelWriter& w) { return w.F4({{0, 0, 0, 1}}); }));
  // 0.0001 is about 3.3 steps of 1/32767, so the difference survives the 16-bit storage and the
  // two keys really differ.
  auto* r = static_cast<F4Channel*>(Restore([](tools::RawChannelWriter& w) { return w.F4({{0, 0, 0.0001f, 1}}); }));
  ASSERT_TRUE(p && q && r);
  EXPECT_TRUE(*p == *q);
  EXPECT_FALSE(*p == *r);
}

// A vector channel's axes must be scalar channels.
TEST(RawChannels, AVectorChannelWithARotationAxisIsRefused) {
  tools::InPlaceBlockWriter w;
  const size_t slot = w.Offset();
  tools::RawChannelWriter channels(w);
  const size_t vector = channels.F3({1.0f}, {2.0f}, {3.0f});
  w.PatchOffset(slot, vector);
  // The vector is written with valid scalar axes first. Then the axis reference 8 bytes into its
  // record is pointed at a rotation channel, leaving that as the only thing wrong with the block.
  w.PatchOffset(vector + 8, channels.F4({{0, 0, 0, 1}}));
  const std::vector<uint8_t> bytes = w.Take();
  auto* block = static_cast<uint8_t*>(ZNK_alloc(ZNK_LABEL, bytes.size(), 0));
  std::copy(bytes.begin(), bytes.end(), block);
  Serialize::In in(block, uint32_t(bytes.size()));
  // The first four bytes are the slot patched above, the reference to the root object. Reading it
  // is what makes the reader restore the vector channel and its axes.
  in.start(block, 4);
  in << *reinterpret_cast<Ptr32<Serializable>*>(block);
  EXPECT_FALSE(in.Ok());
  ZNK_free(block);
}

}  // namespace
