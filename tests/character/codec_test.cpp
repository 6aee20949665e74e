// The channel codecs: what each encoder accepts and makes, how each stored form decodes, and the
// order in which the raw channels try them.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "channelblock.h"
#include "character/channelops_local.h"
#include "character/keylist.h"
#include "character/rawchannels.h"
#include "character/rotationcodecs_local.h"
#include "character/scalarcodecs_local.h"
#include "writers/channelcodec.h"

namespace {

using namespace Dornal::Character;
using testchannel::Restore;

// Frees what an encoder made when the test ends.
struct Made {
  explicit Made(Evaluator* channel) : channel(channel) {}
  ~Made() { ChannelOps::FreeChannel(channel); }
  Made(const Made&) = delete;
  Made& operator=(const Made&) = delete;
  template <class T>
  T* As() const {
    return channel ? channel->As<T>() : nullptr;
  }
  Evaluator* channel;
};

F1Channel* Scalar(const std::vector<float>& values) {
  return static_cast<F1Channel*>(Restore([&](tools::RawChannelWriter& w) { return w.F1(values); }));
}

F4Channel* Rotation(const std::vector<tools::RotationKey>& keys) {
  return static_cast<F4Channel*>(Restore([&](tools::RawChannelWriter& w) { return w.F4(keys); }));
}

Evaluator::Timestamp Between(uint32_t key0, uint32_t key1, float fraction) { return {0.0f, key0, key1, fraction}; }

// A stored object of the given class and fields, restored in memory.
std::vector<uint8_t> Stored(const char* className, const std::vector<uint16_t>& halves,
                            const std::vector<uint32_t>& words) {
  tools::InPlaceBlockWriter w;
  w.Word(4);
  w.Object(HashClassName(className));
  for (uint16_t half : halves) w.Half(half);
  for (uint32_t word : words) w.Word(word);
  return w.Take();
}

std::vector<float> Decoded(const Evaluator* channel, uint32_t key) {
  std::vector<float> q(4);
  channel->Evaluate(Between(key, key, 0.0f), q.data());
  return q;
}

void ExpectQuaternion(const std::vector<float>& q, float x, float y, float z, float w, float within) {
  EXPECT_NEAR(q[0], x, within);
  EXPECT_NEAR(q[1], y, within);
  EXPECT_NEAR(q[2], z, within);
  EXPECT_NEAR(q[3], w, within);
}

// The rotation by angle about the unit axis (x, y, z).
tools::RotationKey AxisAngle(float x, float y, float z, float angle) {
  const float s = std::sin(angle / 2.0f);
  return {x * s, y * s, z * s, std::cos(angle / 2.0f)};
}

TEST(ScalarCodecs, AConstantIsTheMidpointOfItsValues) {
  F1Channel* channel = Scalar({1.0f, 1.0005f, 0.9998f});
  Made best(channel->Optimize());
  ASSERT_NE(best.As<F1Constant>(), nullptr);
  EXPECT_FLOAT_EQ(best.As<F1Constant>()->m_value, 1.00015f);
  EXPECT_TRUE(best.channel->IsConstant());
  // Constant at its ends but not between: not a constant.
  Made notConstant(F1Constant::Create(Scalar({1.0f, 1.5f, 1.0f})));
  EXPECT_EQ(notConstant.channel, nullptr);
}

TEST(ScalarCodecs, EightBitCodesUseTheAlternateStep) {
  Made two(F1Quant8::Create(Scalar({0.0f, 2.55f})));
  ASSERT_NE(two.channel, nullptr);
  auto* q = two.As<F1Quant8>();
  EXPECT_FLOAT_EQ(q->m_step, 0.01f);
  EXPECT_EQ(q->Code(0), 0u);
  EXPECT_EQ(q->Code(1), 255u);
  EXPECT_EQ(q->SizeOf(), 17u);

  // Sorted differences 1, 1, 2; their differences 0, 1: the step is the smallest difference.
  F1Channel* spaced = Scalar({0.0f, 1.0f, 2.0f, 4.0f});
  float min = 0.0f, max = 4.0f;
  EXPECT_FLOAT_EQ(F1Quant8::AlternateStep(*spaced, min, max), 1.0f);
  Made four(spaced->Optimize());
  ASSERT_NE(four.As<F1Quant8>(), nullptr);
  const uint32_t codes[] = {0, 1, 2, 4};
  for (uint32_t key = 0; key < 4; ++key) EXPECT_EQ(four.As<F1Quant8>()->Code(key), codes[key]);
  float out = 0.0f;
  four.channel->Evaluate(Between(2, 3, 0.5f), &out);
  EXPECT_FLOAT_EQ(out, 3.0f);
}

// 300 finely spaced values: 8 bits cannot hold them, 16 bits can, with codes far above 255.
TEST(ScalarCodecs, SixteenBitCodesHoldWhatEightBitsCannot) {
  std::vector<float> values;
  for (int k = 0; k < 300; ++k) values.push_back(float(k % 7) * 0.0037f + float(k) * 0.004f);
  F1Channel* channel = Scalar(values);
  EXPECT_EQ(Made(F1Quant8::Create(channel)).channel, nullptr);
  Made best(channel->Optimize());
  auto* q = best.As<F1Quant16>();
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->SizeOf(), 614u);
  EXPECT_GT(q->Code(299), 255u);
  for (uint32_t key = 0; key < 300; ++key) {
    float out = 0.0f;
    best.channel->Evaluate(Between(key, key, 0.0f), &out);
    EXPECT_NEAR(out, values[key], 0.001f) << key;
  }
}

TEST(ScalarCodecs, ALineRunsOverTheCurrentKeyTimes) {
  Made line(F1Linear::Create(2.0f, -2.0f));
  float out = 0.0f;
  line.channel->Evaluate({0.5f, 0, 0, 0.0f}, &out);
  EXPECT_FLOAT_EQ(out, 1.0f);
  EXPECT_FALSE(line.channel->IsConstant());

  // Keys at 0, 0.5 and 1 s falling from 2 to 0: fitted only while their key list is current.
  const tools::RestoredObjects keys([] {
    tools::InPlaceBlockWriter w;
    w.Word(4);
    w.Object(HashClassName("Dornal::Character::KeyList"));
    for (uint16_t half : {3, 0, 15, 30}) w.Half(uint16_t(half));
    return w.Take();
  }());
  F1Channel* falling = Scalar({2.0f, 1.0f, 0.0f});
  EXPECT_EQ(Made(F1Linear::Create(falling)).channel, nullptr);
  KeyList::SetCurrent(static_cast<const KeyList*>(keys.Root()));
  Made fitted(F1Linear::Create(falling));
  EXPECT_EQ(Made(F1Linear::Create(Scalar({2.0f, 1.5f, 0.0f}))).channel, nullptr);
  EXPECT_EQ(Made(F1Linear::Create(Scalar({2.0f, 0.0f}))).channel, nullptr);  // not the list's keys
  KeyList::SetCurrent(nullptr);
  ASSERT_NE(fitted.channel, nullptr);
  EXPECT_FLOAT_EQ(fitted.As<F1Linear>()->m_a, 2.0f);
  EXPECT_FLOAT_EQ(fitted.As<F1Linear>()->m_b, -2.0f);
}

TEST(ScalarCodecs, ACubicRunsOverTime) {
  tools::OwnedChannel cubic = tools::MakeF1Cubic(1.0f, -2.0f, 0.5f, 3.0f);
  float out = 0.0f;
  cubic->Evaluate({2.0f, 0, 0, 0.0f}, &out);
  EXPECT_FLOAT_EQ(out, 8.0f - 8.0f + 1.0f + 3.0f);
  EXPECT_FALSE(cubic->IsConstant());
  EXPECT_TRUE(tools::MakeF1Cubic(0.0f, 0.0f, 0.0005f, 3.0f)->IsConstant());
}

TEST(VectorCodecs, ConstantAxesMakeOneConstantOtherwiseEachAxisIsOptimised) {
  auto* still = static_cast<F3Channel*>(Restore([](tools::RawChannelWriter& w) {
    return w.F3({1.0f, 1.0f}, {2.0f, 2.0f}, {3.0f, 3.0004f});
  }));
  Made constant(still->Optimize());
  ASSERT_NE(constant.As<F3Constant>(), nullptr);
  float out[4] = {};
  constant.channel->Evaluate(Between(0, 1, 0.5f), out);
  EXPECT_FLOAT_EQ(out[0], 1.0f);
  EXPECT_FLOAT_EQ(out[1], 2.0f);
  EXPECT_FLOAT_EQ(out[2], 3.0002f);
  EXPECT_FLOAT_EQ(out[3], 1.0f);

  auto* moving = static_cast<F3Channel*>(Restore([](tools::RawChannelWriter& w) {
    return w.F3({1.0f, 1.0f}, {0.0f, 2.55f}, {3.0f, 3.0f});
  }));
  EXPECT_EQ(moving->Optimize(), moving);
  EXPECT_NE(const_cast<Evaluator*>(moving->Axis(0))->As<F1Constant>(), nullptr);
  EXPECT_NE(const_cast<Evaluator*>(moving->Axis(1))->As<F1Quant8>(), nullptr);
  EXPECT_NE(const_cast<Evaluator*>(moving->Axis(2))->As<F1Constant>(), nullptr);
  moving->Evaluate(Between(0, 1, 0.5f), out);
  EXPECT_NEAR(out[1], 1.275f, 1e-5f);
  EXPECT_FLOAT_EQ(out[3], 1.0f);
  for (int i = 0; i < 3; ++i) ChannelOps::FreeChannel(const_cast<Evaluator*>(moving->Axis(i)));
}

TEST(ScalarCodecs, EqualitySharesWithinToleranceOrWhenIdentical) {
  // Never freed: the sharing list keeps what it has seen for the program's life.
  F1Constant* a = F1Constant::Create(1.0f);
  F1Constant* b = F1Constant::Create(1.0009f);
  Made c(F1Constant::Create(1.0011f));
  EXPECT_TRUE(*a == *b);
  EXPECT_FALSE(*a == *c.As<F1Constant>());
  EXPECT_EQ(b->Substitution(), b);
  EXPECT_EQ(a->Substitution(), b);
  Made p(F1Quant8::Create(Scalar({0.0f, 2.55f}))), q(F1Quant8::Create(Scalar({0.0f, 2.55f})));
  Made r(F1Quant8::Create(Scalar({0.0f, 2.54f})));
  EXPECT_TRUE(*p.As<F1Quant8>() == *q.As<F1Quant8>());
  EXPECT_FALSE(*p.As<F1Quant8>() == *r.As<F1Quant8>());
}

TEST(RotationCodecs, StoreXYZMiddleCodesAreTheIdentityAndTheEndsAreTheRange) {
  const tools::RestoredObjects middle(
      Stored("Dornal::Character::F4StoreXYZ", {65535, 65535, 65535, 1}, {511u << 22 | 1023u << 11 | 1023u}));
  ASSERT_NE(middle.Root(), nullptr);
  ExpectQuaternion(Decoded(static_cast<Evaluator*>(middle.Root()), 0), 0.0f, 0.0f, 0.0f, 1.0f, 0.002f);

  // Ranges of a half: code 0 gives -R, the top codes +R; w rebuilt from the rest.
  const tools::RestoredObjects ends(
      Stored("Dornal::Character::F4StoreXYZ", {32768, 32768, 32768, 2}, {0u, 1023u << 22 | 2047u << 11 | 2047u}));
  const auto* store = static_cast<Evaluator*>(ends.Root())->As<F4StoreXYZ>();
  ASSERT_NE(store, nullptr);
  float q[4];
  store->Decode(0, q);
  const float r = 32768.0f / 65535.0f;
  const float w = std::sqrt(1.0f - 3.0f * r * r);
  ExpectQuaternion({q[0], q[1], q[2], q[3]}, -r, -r, -r, w, 1e-5f);
  store->Decode(1, q);
  ExpectQuaternion({q[0], q[1], q[2], q[3]}, r, r, r, w, 1e-5f);
}

TEST(RotationCodecs, FormsThatStoreWKeepItNonNegative) {
  // y, z, w stored; w at code 0 is -R: all four flip, so x rebuilt positive becomes negative.
  const tools::RestoredObjects yzw(Stored("Dornal::Character::F4StoreYZW", {0, 0, 39321, 1}, {0u}));
  const auto* store = static_cast<Evaluator*>(yzw.Root())->As<F4StoreYZW>();
  ASSERT_NE(store, nullptr);
  float q[4];
  store->Decode(0, q);
  EXPECT_NEAR(q[3], 0.6f, 1e-4f);
  EXPECT_NEAR(q[0], -0.8f, 1e-4f);

  // The smallest three with w dropped: w is rebuilt from x, y, z and nothing flips.
  const tools::RestoredObjects smallest(
      Stored("Dornal::Character::F4Smallest3", {32768, 32768, 32768, 65535, 1, 0}, {3u << 30 | 0u}));
  const auto* s3 = static_cast<Evaluator*>(smallest.Root())->As<F4Smallest3>();
  ASSERT_NE(s3, nullptr);
  s3->Decode(0, q);
  const float r = 32768.0f / 65535.0f;
  ExpectQuaternion({q[0], q[1], q[2], q[3]}, -r, -r, -r, std::sqrt(1.0f - 3.0f * r * r), 1e-5f);
  // y dropped: x, z, w follow in that order; a negative w flips all four.
  const tools::RestoredObjects flipped(
      Stored("Dornal::Character::F4Smallest3", {0, 0, 0, 39321, 1, 0}, {1u << 30 | 1023u << 20 | 1023u << 10 | 0u}));
  static_cast<Evaluator*>(flipped.Root())->As<F4Smallest3>()->Decode(0, q);
  EXPECT_NEAR(q[3], 0.6f, 1e-4f);
  EXPECT_NEAR(q[1], -0.8f, 1e-4f);
}

TEST(RotationCodecs, ASingleAxisSineOfOneHasNoCosine) {
  const tools::RestoredObjects stored(Stored("Dornal::Character::F4SingleAxis", {0, 0, 32767, 2, 32767, 0, 0}, {}));
  const auto* axis = static_cast<Evaluator*>(stored.Root())->As<F4SingleAxis>();
  ASSERT_NE(axis, nullptr);
  EXPECT_EQ(axis->SizeOf(), 18u);
  float q[4];
  axis->Decode(0, q);
  EXPECT_EQ(q[3], 0.0f);
  EXPECT_FLOAT_EQ(q[2], 1.0f);
  axis->Decode(1, q);
  ExpectQuaternion({q[0], q[1], q[2], q[3]}, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
}

// Codes no encoder makes (a stored w that with the others sums above one, a sine past one) decode
// to a rebuilt 0, never to a value that is not a number.
TEST(RotationCodecs, CorruptCodesNeverDecodeToNaN) {
  const std::vector<std::vector<uint8_t>> corrupt = {
      Stored("Dornal::Character::F4StoreXYZ", {65535, 65535, 65535, 2}, {0u, 0xFFFFFFFFu}),
      Stored("Dornal::Character::F4StoreXYW", {65535, 65535, 65535, 1}, {0u}),
      Stored("Dornal::Character::F4Smallest3", {65535, 65535, 65535, 65535, 2, 0}, {0u, 0xFFFFFFFFu}),
      Stored("Dornal::Character::F4SingleAxis", {0, 0, 32767, 2, 0x8000, 0x8000, 0}, {}),
  };
  for (const std::vector<uint8_t>& bytes : corrupt) {
    const tools::RestoredObjects stored(bytes);
    ASSERT_NE(stored.Root(), nullptr);
    for (float fraction : {0.0f, 0.5f, 1.0f}) {
      float q[4];
      static_cast<Evaluator*>(stored.Root())->Evaluate(Between(0, 1, fraction), q);
      for (float c : q) EXPECT_FALSE(std::isnan(c)) << stored.Root()->ClassName() << " at " << fraction;
    }
  }
}

TEST(RotationCodecs, IdenticalKeysBecomeAnUnnormalisedConstant) {
  F4Channel* channel = Rotation({{0.1f, 0.2f, 0.3f, 0.4f}, {0.1f, 0.2f, 0.3f, 0.4f}});
  Made best(channel->Optimize());
  ASSERT_NE(best.As<F4Constant>(), nullptr);
  EXPECT_TRUE(best.channel->IsConstant());
  ExpectQuaternion(Decoded(best.channel, 1), 0.1f, 0.2f, 0.3f, 0.4f, 1e-4f);
}

// Turns about one axis: single-axis; one key leaning off it by a degree falls through to the
// packed forms, by a tenth of a degree it does not.
TEST(RotationCodecs, OneFixedAxisIsKeptAsSinesUntilAKeyLeansOffIt) {
  const float nx = 0.6f, nz = 0.8f;
  std::vector<tools::RotationKey> keys;
  for (int k = 0; k < 8; ++k) keys.push_back(AxisAngle(nx, 0.0f, nz, 0.3f * float(k) - 1.0f));
  Made single(Rotation(keys)->Optimize());
  ASSERT_NE(single.As<F4SingleAxis>(), nullptr);
  for (uint32_t key = 0; key < 8; ++key) {
    const std::vector<float> q = Decoded(single.channel, key);
    ExpectQuaternion(q, keys[key][0], keys[key][1], keys[key][2], keys[key][3], 2e-4f);
  }

  for (const auto& [degrees, stillSingle] : {std::pair{0.1f, true}, std::pair{1.0f, false}}) {
    std::vector<tools::RotationKey> leaning = keys;
    const float tilt = degrees * 3.14159265f / 180.0f;
    leaning[5] = AxisAngle(nx * std::cos(tilt), std::sin(tilt), nz * std::cos(tilt), 0.5f);
    Made best(Rotation(leaning)->Optimize());
    EXPECT_EQ(best.As<F4SingleAxis>() != nullptr, stillSingle) << degrees;
    if (!stillSingle) {
      EXPECT_NE(best.As<F4StoreXYZ>(), nullptr) << degrees;
    }
  }
}

// The packed forms drop the component largest in every key; the first form that can is used.
TEST(RotationCodecs, ThePackedFormDropsTheComponentLargestInEveryKey) {
  struct Case {
    float x, y, z, w;
    bool (*is)(Evaluator*);
  };
  const Case cases[] = {
      {0.1f, 0.2f, -0.3f, 0.9f, [](Evaluator* e) { return e->As<F4StoreXYZ>() != nullptr; }},
      {0.9f, 0.2f, -0.3f, 0.1f, [](Evaluator* e) { return e->As<F4StoreYZW>() != nullptr; }},
      {0.1f, -0.9f, 0.3f, 0.2f, [](Evaluator* e) { return e->As<F4StoreXZW>() != nullptr; }},
      {0.2f, 0.1f, 0.9f, -0.3f, [](Evaluator* e) { return e->As<F4StoreXYW>() != nullptr; }},
  };
  for (const Case& c : cases) {
    const float n = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z + c.w * c.w);
    const tools::RotationKey a{c.x / n, c.y / n, c.z / n, c.w / n};
    const tools::RotationKey b{a[0] * 0.9f, a[1] * 1.1f, a[2], a[3]};  // the same component stays largest
    Made best(Rotation({a, b, a})->Optimize());
    ASSERT_NE(best.channel, nullptr);
    EXPECT_TRUE(c.is(best.channel)) << best.channel->ClassName();
    // Either sign of a quaternion is the same rotation.
    const std::vector<float> q = Decoded(best.channel, 0);
    const float dot = q[0] * a[0] + q[1] * a[1] + q[2] * a[2] + q[3] * a[3];
    EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-4f) << best.channel->ClassName();
  }
}

}  // namespace
