// Arbitrary frame bytes into a started decoder kit. The first byte picks the instance's size and
// whether a written key frame comes first (so inter frames have a picture to build on); the rest
// is the frame, followed by a written all-repeat frame. Whatever the kit answers, its buffer
// must stay where it is, and every decode must be 0 or refused with the buffer untouched.
extern "C" {
#include <libavutil/log.h>
}

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_seeds.h"
#include "platform/vp6/vp6.h"
#include "writers/vp6.h"

namespace {

struct Size {
  int width, height;
};
constexpr Size kSizes[4] = {{64, 48}, {32, 32}, {48, 80}, {60, 40}};

std::vector<uint8_t> Buffer(PB_INSTANCE* instance) {
  YUV_BUFFER_CONFIG c;
  if (VP6_GetYUVConfig(instance, &c) != 0) std::abort();
  const size_t y = size_t(c.YStride) * size_t(c.YHeight + 2 * c.YBorder);
  const size_t uv = size_t(c.UVStride) * size_t((c.YHeight + 2 * c.YBorder) / 2);
  return {c.YBufferStart, c.YBufferStart + y + 2 * uv};
}

// A refused frame leaves the buffer as it was.
bool DecodeChecked(PB_INSTANCE* instance, const uint8_t* data, size_t size, Size s) {
  const std::vector<uint8_t> before = Buffer(instance);
  const bool decoded = VP6_DecodeFrameToYUV(instance, data, uint32_t(size), s.width, s.height) == 0;
  if (!decoded && Buffer(instance) != before) std::abort();
  return decoded;
}

tools::Vp6BlockPicture Pattern(int width, int height) {
  tools::Vp6BlockPicture p = tools::Vp6FlatPicture(width, height, 0, 0, 0);
  for (size_t i = 0; i < p.y.size(); ++i) p.y[i] = uint8_t(i * 41);
  for (size_t i = 0; i < p.u.size(); ++i) p.u[i] = uint8_t(i * 23 + 90);
  for (size_t i = 0; i < p.v.size(); ++i) p.v[i] = uint8_t(200 - i * 17);
  return p;
}

}  // namespace

// Seeds: written key and repeat frames, with and without a key frame before them.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  fuzzseeds::Write(folder, "key", fuzzseeds::Prefixed({0}, tools::WriteVp6KeyFrame(Pattern(64, 48), 30)));
  fuzzseeds::Write(folder, "key_after_key", fuzzseeds::Prefixed({1}, tools::WriteVp6KeyFrame(Pattern(64, 48), 63)));
  fuzzseeds::Write(folder, "repeat", fuzzseeds::Prefixed({1}, tools::WriteVp6RepeatFrame(64, 48)));
  fuzzseeds::Write(folder, "other_size", fuzzseeds::Prefixed({3}, tools::WriteVp6KeyFrame(Pattern(32, 32), 10)));
  fuzzseeds::Write(folder, "partial_macroblocks",
                   fuzzseeds::Prefixed({7}, tools::WriteVp6KeyFrame(Pattern(64, 48), 20)));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool s_init = [] {
    av_log_set_level(AV_LOG_QUIET);
    return VP6_VPInitLibrary() == 0;
  }();
  fuzzseeds::RequireSetUp(s_init, "vp6_frame");
  if (size == 0) return 0;
  const Size s = kSizes[(data[0] >> 1) & 3];
  PB_INSTANCE* instance = nullptr;
  if (VP6_StartDecoder(&instance, s.width, s.height) != 0) std::abort();
  if (data[0] & 1) {
    const std::vector<uint8_t> key = tools::WriteVp6KeyFrame(Pattern((s.width + 15) & ~15, (s.height + 15) & ~15), 30);
    if (VP6_DecodeFrameToYUV(instance, key.data(), uint32_t(key.size()), s.width, s.height) != 0) std::abort();
  }
  if (DecodeChecked(instance, data + 1, size - 1, s)) fuzzseeds::PassedFirstCheck();
  const std::vector<uint8_t> repeat = tools::WriteVp6RepeatFrame((s.width + 15) & ~15, (s.height + 15) & ~15);
  DecodeChecked(instance, repeat.data(), repeat.size(), s);
  VP6_StopDecoder(&instance);
  return 0;
}
