// Motion blobs from the writer: frame queries, the interpolators at their ends, the 16-bit
// decoding and the blobs that are refused.
#include "scene/motiondata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "corelib/qel_convert.h"
#include "writers/motiondata.h"

namespace {

using tools::MotionDataDesc;
using tools::MotionRecordDesc;
using Bytes = std::vector<uint8_t>;

MotionRecordDesc MotionAt(float x, float y = 0, float z = 0) {
  MotionRecordDesc r;
  r.position = {x, y, z};
  return r;
}

MotionRecordDesc Turned(float w, float x, float y, float z) {
  MotionRecordDesc r;
  r.rotation = {w, x, y, z};
  return r;
}

// R = 5: frames 0 and 1 at x = 10 and 20 (y 1, z 2: the 16-bit format has no zero), the pivot
// at 7, the lead-in at 1, the trailing record at 100.
MotionDataDesc TwoFrames(uint8_t format = 0) {
  // Five records: pivot, lead-in, two frames and trailing. GetNumFrames answers the records less
  // four, here 1, which is also the index of the last frame.
  MotionDataDesc d;
  d.format = format;
  d.pivot = MotionAt(7, 8, 9);
  d.leadIn = MotionAt(1);
  d.frames = {MotionAt(10, 1, 2), MotionAt(20, 1, 2)};
  d.trailing = MotionAt(100);
  return d;
}

void ExpectNear(const CVector3& v, float x, float y, float z, float tolerance = 1e-4f) {
  EXPECT_NEAR(v.x, x, tolerance);
  EXPECT_NEAR(v.y, y, tolerance);
  EXPECT_NEAR(v.z, z, tolerance);
}

class MotionDataTest : public ::testing::Test {
 protected:
  // Wrappers are found again by blob address, so they are dropped between tests; a later blob at a
  // reused address would otherwise get an old one.
  void TearDown() override { MotionData::Shutdown(); }
  // Takes the blob non-const because creation swaps its bytes in place. The wrapper goes on
  // pointing at them, so the blob must outlive its use.
  MotionData* Wrap(Bytes& blob) { return MotionData::CreateMotionData(blob.data(), uint32_t(blob.size())); }
};

TEST_F(MotionDataTest, FiveRecordsGiveOneFrameSpanClampedAtBothEnds) {
  Bytes blobs[2];  // both kept alive, so the second cannot take the first's address
  for (int i = 0; i < 2; ++i) {
    const uint8_t format = i == 0 ? 0 : 2;
    SCOPED_TRACE(int(format));
    blobs[i] = tools::WriteMotionData(TwoFrames(format));
    MotionData* m = Wrap(blobs[i]);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetNumFrames(), 1);
    // 20 lies between 16 and 32, where values with 11 mantissa bits are 16 / 2048 = 0.0078 apart,
    // so 0.01 is just wide enough.
    const float tolerance = format == 2 ? 0.01f : 1e-4f;  // 16-bit positions keep 11 mantissa bits
    ExpectNear(m->GetPositionLinear(0.5f), 15, 1, 2, tolerance);
    for (float t : {1.0f, 1.5f, 7.0f, 1e30f, INFINITY}) ExpectNear(m->GetPositionLinear(t), 20, 1, 2, tolerance);
    // NaN compares false with every number, so a clamp that tests for "below zero" alone would let
    // it through to the frame index. It must read as frame 0.
    for (float t : {-0.5f, -1e30f, NAN}) ExpectNear(m->GetPositionLinear(t), 10, 1, 2, tolerance);
    ExpectNear(m->GetPosition(0), 10, 1, 2, tolerance);
    ExpectNear(m->GetPosition(5), 20, 1, 2, tolerance);
    ExpectNear(m->GetPivotPosition(), 7, 8, 9, tolerance);
  }
}

TEST_F(MotionDataTest, HeaderAnswersAndTicksBelowOneReadAsOne) {
  MotionDataDesc d = TwoFrames();
  d.flags = 3;
  d.ticksPerFrame = 4;
  Bytes blob = tools::WriteMotionData(d);
  MotionData* m = Wrap(blob);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->GetTicksPerFrame(), 4);
  EXPECT_TRUE(m->GetMotionRelative());
  EXPECT_TRUE(m->HasPivot());
  // GetPivotRotation: the pivot record's rotation (identity here; a turned pivot below).
  EXPECT_NEAR(m->GetPivotRotation().w, 1.0f, 1e-4f);
  MotionDataDesc turned = d;
  turned.pivot = Turned(0.6f, 0.0f, 0.0f, 0.8f);
  Bytes turnedBlob = tools::WriteMotionData(turned);
  MotionData* t = Wrap(turnedBlob);
  ASSERT_NE(t, nullptr);
  const CQuaternion q = t->GetPivotRotation();
  EXPECT_NEAR(q.w, 0.6f, 1e-4f);
  EXPECT_NEAR(q.x, 0.0f, 1e-4f);
  EXPECT_NEAR(q.z, 0.8f, 1e-4f);
  // Each blob stays alive: a freed blob's address could come back for the next one, which would
  // then find the first one's wrapper.
  Bytes others[2];
  for (int i = 0; i < 2; ++i) {
    const int32_t ticks = i == 0 ? 0 : -3;
    d.ticksPerFrame = ticks;
    d.flags = 0;
    others[i] = tools::WriteMotionData(d);
    MotionData* n = Wrap(others[i]);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->GetTicksPerFrame(), 1) << ticks;
    EXPECT_FALSE(n->GetMotionRelative());
    EXPECT_FALSE(n->HasPivot());
  }
}

TEST_F(MotionDataTest, ABlobIsWrappedOnceAndTurnedOnce) {
  Bytes blob = tools::WriteMotionData(TwoFrames());
  MotionData* first = Wrap(blob);
  // A snapshot after the first wrap. A second swap would bring the writer's byte order back, so
  // equality with this copy shows that the second call changed nothing.
  const Bytes turned = blob;
  EXPECT_NE(turned, tools::WriteMotionData(TwoFrames())) << "the header and records are turned big-endian";
  EXPECT_EQ(Wrap(blob), first);
  EXPECT_EQ(blob, turned);
  ExpectNear(first->GetPosition(1), 20, 1, 2);
  EXPECT_EQ(first->GetData(), blob.data());
}

TEST_F(MotionDataTest, CompressedFloatsAtTheirRangeEnds) {
  // Code 0 is 2 to the power -16 and not zero, and 0x8000, the bare sign bit, is its negative.
  EXPECT_FLOAT_EQ(Qel::ShortToFloat(0), 1.5258789e-05f);
  EXPECT_FLOAT_EQ(Qel::ShortToFloat(0x7FFF), 0.99999988f);
  EXPECT_FLOAT_EQ(Qel::ShortToFloat(int16_t(0x8000)), -1.5258789e-05f);
  // 123 acts as the exponent field of an IEEE single: 2 to the power 123 - 127 is 0.0625, the
  // smallest magnitude. The largest stays just under 4096, sixteen doublings up.
  EXPECT_FLOAT_EQ(Qel::ShortToFloatRanged(0, 123), 0.0625f);
  EXPECT_FLOAT_EQ(Qel::ShortToFloatRanged(0x7FFF, 123), 4095.9995f);
  EXPECT_LT(Qel::ShortToFloatRanged(0x7FFF, 123), 4096.0f);
  EXPECT_FLOAT_EQ(Qel::ShortToFloatRanged(int16_t(0xFFFF), 123), -4095.9995f);
}

TEST_F(MotionDataTest, AllZeroCompressedRotationNormalisesToEqualHalves) {
  MotionDataDesc d = TwoFrames(2);
  // Raw codes in place of the record's position and rotation. The four rotation parts decode to
  // the same small value v, their length is 2v, and normalising gives v / 2v = 0.5.
  d.frames[0].packed = std::array<int16_t, 7>{0, 0, 0, 0, 0, 0, 0};
  Bytes blob = tools::WriteMotionData(d);
  MotionData* m = Wrap(blob);
  ASSERT_NE(m, nullptr);
  const CQuaternion q = m->GetRotation(0);
  EXPECT_FLOAT_EQ(q.w, 0.5f);
  EXPECT_FLOAT_EQ(q.x, 0.5f);
  EXPECT_FLOAT_EQ(q.y, 0.5f);
  EXPECT_FLOAT_EQ(q.z, 0.5f);
  ExpectNear(m->GetPosition(0), 0.0625f, 0.0625f, 0.0625f, 0.0f);  // zero has no code
}

TEST_F(MotionDataTest, CatmullRomReadsTheLeadInAndTrailingRecordsAtTheEnds) {
  MotionDataDesc d;
  d.leadIn = MotionAt(-40);
  d.frames = {MotionAt(0), MotionAt(10), MotionAt(20)};
  d.trailing = MotionAt(90);
  Bytes blob = tools::WriteMotionData(d);
  MotionData* m = Wrap(blob);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->GetNumFrames(), 2);
  // The uniform Catmull-Rom form, which passes through p1 at f = 0 and p2 at f = 1, while p0 and
  // p3 shape the slopes there.
  auto spline = [](float p0, float p1, float p2, float p3, float f) {
    return 0.5f * (2 * p1 + (p2 - p0) * f + (2 * p0 - 5 * p1 + 4 * p2 - p3) * f * f +
                   (-p0 + 3 * p1 - 3 * p2 + p3) * f * f * f);
  };
  // With the lead-in at -40 this is 0.5 * (25 - 15 + 3.75) = 6.875; a straight line would give 5.
  ExpectNear(m->GetPositionCatmullRom(0.5f), spline(-40, 0, 10, 20, 0.5f), 0, 0);
  // Here the trailing 90 is p3 and the value is 11.25, against 15 on a straight line.
  ExpectNear(m->GetPositionCatmullRom(1.5f), spline(0, 10, 20, 90, 0.5f), 0, 0);
  ExpectNear(m->GetPositionCatmullRom(2.0f), 20, 0, 0);
  ExpectNear(m->GetPositionCatmullRom(0.0f), 0, 0, 0);
  // The unbounded forms reach the lead-in and trailing records and stop there.
  ExpectNear(m->GetPositionUnbounded(-1), -40, 0, 0);
  ExpectNear(m->GetPositionUnbounded(3), 90, 0, 0);
  ExpectNear(m->GetPositionUnbounded(1000), 90, 0, 0);
  ExpectNear(m->GetPositionUnbounded(-1000), 0, 0, 0);  // the pivot
}

TEST_F(MotionDataTest, SlerpTakesTheShortArc) {
  const float h = std::sqrt(0.5f);
  MotionDataDesc d;
  // 0 and 90 degrees about z, the second stored negated: the same rotation, the other hemisphere.
  d.frames = {Turned(1, 0, 0, 0), Turned(-h, 0, 0, -h)};
  Bytes blob = tools::WriteMotionData(d);
  MotionData* m = Wrap(blob);
  ASSERT_NE(m, nullptr);
  // The dot product of the two rotations is -h, below zero, so one end has to be negated for the
  // blend; otherwise the path runs the long way round.
  const CQuaternion q = m->GetRotationSlerp(0.5f);
  const float c = std::cos(float(M_PI) / 8), s = std::sin(float(M_PI) / 8);  // 45 degrees
  EXPECT_NEAR(std::fabs(q.w), c, 1e-5f);
  EXPECT_NEAR(std::fabs(q.z), s, 1e-5f);
  // q and -q are the same turn, and w * z is equal for both, so this check does not depend on
  // which sign is returned.
  EXPECT_GT(q.w * q.z, 0.0f) << "the same sense as the 90-degree turn, not the long way round";
  const CQuaternion start = m->GetRotationSlerp(0.0f);
  EXPECT_FLOAT_EQ(start.w, 1.0f);
  // Time 3 clamps to frame 1, which comes back as stored, negative sign included.
  const CQuaternion end = m->GetRotationSlerp(3.0f);
  EXPECT_FLOAT_EQ(end.w, -h) << "frame N exactly";
}

TEST_F(MotionDataTest, MalformedBlobsAreRefusedUntouched) {
  struct Case {
    const char* what;
    Bytes blob;
    std::optional<uint32_t> size;  // default: the whole blob
  };
  // Writes the TwoFrames blob with one field changed. Setting recordCount alters the count in the
  // header while the same five records are stored.
  auto with = [](auto change) {
    MotionDataDesc d = TwoFrames();
    change(d);
    return tools::WriteMotionData(d);
  };
  const Bytes good = tools::WriteMotionData(TwoFrames());
  const Bytes good16 = tools::WriteMotionData(TwoFrames(2));
  // 0x7FFFFFFF records times the size of one does not fit 32 bits, so a length check in 32-bit
  // arithmetic could wrap and pass. The cut cases keep the full bytes and understate the size
  // instead.
  std::vector<Case> cases = {
      {"three records", with([](MotionDataDesc& d) { d.recordCount = 3; }), {}},
      {"no records", with([](MotionDataDesc& d) { d.recordCount = 0; }), {}},
      {"negative count", with([](MotionDataDesc& d) { d.recordCount = -5; }), {}},
      {"huge count", with([](MotionDataDesc& d) { d.recordCount = 0x7FFFFFFF; }), {}},
      {"one record more than stored", with([](MotionDataDesc& d) { d.recordCount = 6; }), {}},
      {"format 1", with([](MotionDataDesc& d) { d.format = 1; }), {}},
      {"format 3", with([](MotionDataDesc& d) { d.format = 3; }), {}},
      {"last record cut", good, uint32_t(good.size() - 1)},
      {"last 16-bit record cut", good16, uint32_t(good16.size() - 1)},
      {"header only", good, 16},
      {"header cut", good, 15},
      {"empty", good, 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A refusal has to come before any byte is swapped, or the rejected blob would be left partly
    // converted.
    const Bytes before = c.blob;
    EXPECT_EQ(MotionData::CreateMotionData(c.blob.data(), c.size.value_or(uint32_t(c.blob.size()))), nullptr);
    EXPECT_EQ(c.blob, before);
  }
  EXPECT_EQ(MotionData::CreateMotionData(nullptr, 64), nullptr);
}

}  // namespace
