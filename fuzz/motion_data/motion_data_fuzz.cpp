// Motion blobs from arbitrary bytes: wrapped at a declared size that may fall short of the
// bytes given, wrapped again, then sampled at a time taken from the input and at every frame
// and record index around the motion. Input: [time, f32 BE][bytes cut from the end][blob].

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "corelib/byteorder.h"
#include "fuzz_seeds.h"
#include "scene/motiondata.h"
#include "writers/motiondata.h"

namespace {

constexpr size_t kHeader = 5;

std::vector<uint8_t> Input(float time, uint8_t cut, const std::vector<uint8_t>& blob) {
  std::vector<uint8_t> in(kHeader + blob.size());
  corelib::StoreBE<float>(in.data(), time);
  in[4] = cut;
  std::copy(blob.begin(), blob.end(), in.begin() + kHeader);
  return in;
}

tools::MotionRecordDesc Record(float x, float w) {
  tools::MotionRecordDesc r;
  r.position = {x, 2 * x, -x};
  r.rotation = {w, 0.5f, -0.25f, 0.1f};
  return r;
}

volatile float g_sink;

void Use(const CVector3& v) { g_sink = v.x + v.y + v.z; }
void Use(const CQuaternion& q) { g_sink = q.w + q.x + q.y + q.z; }

void Sample(MotionData& m, float t) {
  Use(m.GetPositionLinear(t));
  Use(m.GetPositionCatmullRom(t));
  Use(m.GetRotationSlerp(t));
  const float n = float(m.GetNumFrames());
  for (float f : {t * n, n - t, n + 0.5f, -t})
    Use(m.GetPositionCatmullRom(f)), Use(m.GetRotationSlerp(f)), Use(m.GetPositionLinear(f));
  const int last = m.GetNumFrames() < 64 ? m.GetNumFrames() : 64;
  for (int i = -5; i <= last + 5; ++i) {
    Use(m.GetPositionUnbounded(i));
    Use(m.GetRotationUnbounded(i));
    Use(m.GetPosition(unsigned(i)));
    Use(m.GetRotation(unsigned(i)));
  }
  Use(m.GetPositionUnbounded(m.GetNumFrames() + 100000));
  Use(m.GetPivotPosition());
  Use(m.GetPivotRotation());
  g_sink = float(m.GetTicksPerFrame()) + float(m.HasPivot()) + float(m.GetMotionRelative());
}

}  // namespace

// Seeds: both formats with a pivot and odd ticks, a one-frame motion, a blob cut short and one
// with too few records.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  tools::MotionDataDesc d;
  d.flags = 3;
  d.ticksPerFrame = -2;
  d.pivot = Record(1, 1);
  d.leadIn = Record(-1, 0.5f);
  d.frames = {Record(0, 1), Record(3, 0.9f), Record(7, -0.7f), Record(8, 0.2f)};
  d.trailing = Record(12, 1);
  fuzzseeds::Write(folder, "float_frames", Input(1.5f, 0, tools::WriteMotionData(d)));
  d.format = 2;
  d.exponentBase = 120;
  fuzzseeds::Write(folder, "short_frames", Input(2.25f, 0, tools::WriteMotionData(d)));
  fuzzseeds::Write(folder, "short_cut", Input(0.5f, 3, tools::WriteMotionData(d)));
  tools::MotionDataDesc one;
  one.frames = {Record(1, 1), Record(2, 1)};
  fuzzseeds::Write(folder, "one_span", Input(7.0f, 0, tools::WriteMotionData(one)));
  one.recordCount = 3;
  fuzzseeds::Write(folder, "three_records", Input(0.0f, 0, tools::WriteMotionData(one)));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeader || size > (1 << 16)) return 0;
  const float t = corelib::LoadBE<float>(data);
  const size_t cut = data[4];
  const size_t given = size - kHeader;
  const size_t declared = cut < given ? given - cut : 0;
  // Exactly the declared bytes, so a read past them is caught.
  std::unique_ptr<unsigned char[]> blob(new unsigned char[declared ? declared : 1]);
  std::memcpy(blob.get(), data + kHeader, declared);
  MotionData* m = MotionData::CreateMotionData(blob.get(), uint32_t(declared));
  if (m) {
    fuzzseeds::PassedFirstCheck();
    if (MotionData::CreateMotionData(blob.get(), uint32_t(declared)) != m) __builtin_trap();
    Sample(*m, t);
  }
  MotionData::Shutdown();
  return 0;
}
