// Arbitrary movie files through the A/V player from memory, sound off, over the real decoder kit.
// The first byte steps the goal frame between calls (so the catch-up paths run); every frame the
// player gives must describe a picture inside the kit's buffer, which is read whole.
extern "C" {
#include <libavutil/log.h>
}

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "corelib/mem.h"
#include "fuzz_seeds.h"
#include "gfxlib/shape.h"
#include "system/alloc.h"
#include "videolib/avplayer.h"
#include "videolib/zmvp.h"
#include "writers/vp6.h"
#include "writers/zmvpmovie.h"

namespace {

void* Alloc(const char* label, int32_t size, uint32_t alignment, int32_t offset, uint32_t memdir) {
  return MEM_allocalign(label, size, alignment, offset, memdir);
}
bool Free(void* block) { return MEM_free(block) == 0; }

// Reads every byte of the frame's planes, border included.
uint32_t TouchPicture(const ZMVP::FRAME* frame) {
  const SHAPE* s = frame->m_Shp;
  if (s->width <= 0 || s->height <= 0) std::abort();
  const size_t w = size_t(s->width) + 96, h = size_t(s->height) + 96;
  const uint8_t* y = SHAPE_data(s);
  uint32_t sum = 0;
  for (size_t i = 0; i < w * h + 2 * (w / 2) * (h / 2); ++i) sum += y[i];
  return sum;
}

std::vector<uint8_t> Movie(int width, int height, int frames) {
  tools::Vp6BlockPicture p = tools::Vp6FlatPicture(width, height, 60, 100, 150);
  std::vector<tools::ChunkDesc> video = {tools::Vp6HeadChunk(uint16_t(width), uint16_t(height), 30, 1)};
  for (int i = 0; i < frames; ++i) {
    if (i % 4 == 0) {
      p.y[0] = uint8_t(i * 20);
      video.push_back(tools::Vp6KeyFrameChunk(tools::WriteVp6KeyFrame(p, 30)));
    } else {
      video.push_back(tools::Vp6InterFrameChunk(tools::WriteVp6RepeatFrame(width, height)));
    }
  }
  std::vector<int16_t> tone(800);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t(i * 97);
  return tools::WriteZmvpMovie(tools::ZmvpInterleave(video, tools::ZmvpPcmSound(8000, {tone}, 200)));
}

}  // namespace

// Seeds: written movies with sound, of two sizes and step patterns.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  fuzzseeds::Write(folder, "small", fuzzseeds::Prefixed({1}, Movie(32, 32, 6)));
  fuzzseeds::Write(folder, "skip", fuzzseeds::Prefixed({18}, Movie(48, 32, 12)));
  fuzzseeds::Write(folder, "drop", fuzzseeds::Prefixed({3}, Movie(64, 48, 8)));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    av_log_set_level(AV_LOG_QUIET);
    mallocinit();
    ZMVP::zmvp_sys.AllocMemFunc = Alloc;
    ZMVP::zmvp_sys.FreeMemFunc = Free;
    return true;
  }();
  (void)ready;
  if (size < 1) return 0;
  const uint32_t step = data[0] % 24;
  const std::vector<uint8_t> image(data + 1, data + size);
  ZMVP::AV_PLAYER player;
  player.Init(reinterpret_cast<const char*>(image.data()), uint32_t(image.size()), 64 * 1024, 0, nullptr, 0, 0, 0,
              ZMVP::LOAD_MEMORY, ZMVP::SOUND_OFF);
  ZMVP::FRAME* frame = player.GetFirstFrame(1, 0);
  if (frame) fuzzseeds::PassedFirstCheck();
  for (int i = 0; i < 64 && frame; ++i) {
    TouchPicture(frame);
    player.Decoder()->ReleaseFrame(frame);
    frame = player.GetFrame(float(player.CurFrame() + step));
  }
  if (frame) player.Decoder()->ReleaseFrame(frame);
  return 0;
}
