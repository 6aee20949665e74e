// Arbitrary chunks through the VUX codec. The first byte steps the goal frame between calls (so
// the catch-up paths run); the rest is a list of chunks, each a little-endian u16 length and that
// many bytes (header included), each handed to the codec in a buffer of exactly its size. Every
// frame the codec gives must hold its picture's planes inside its block, which is read whole.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "corelib/mem.h"
#include "fuzz_seeds.h"
#include "gfxlib/shape.h"
#include "system/alloc.h"
#include "videolib/vuxcodec.h"
#include "videolib/zmvp.h"
#include "writers/zmvpmovie.h"

namespace {

void* Alloc(const char* label, int32_t size, uint32_t alignment, int32_t offset, uint32_t memdir) {
  return MEM_allocalign(label, size, alignment, offset, memdir);
}
bool Free(void* block) { return MEM_free(block) == 0; }

struct Source {
  std::vector<std::vector<uint8_t>> chunks;
  std::vector<ZMVP::CHUNK> records;
  size_t next = 0;
  int held = 0;
};

void GetChunk(ZMVP::DECODER*, ZMVP::STREAMER* streamer, ZMVP::CHUNK** out) {
  auto* s = static_cast<Source*>(streamer->m_Streamer);
  *out = nullptr;
  if (s->next == s->chunks.size()) return;
  // The player's ring holds two chunks: a codec holding more has lost one.
  if (++s->held > 2) std::abort();
  *out = &s->records[s->next++];
}

void ReleaseChunk(ZMVP::DECODER*, ZMVP::STREAMER* streamer, ZMVP::CHUNK* chunk) {
  if (chunk) --static_cast<Source*>(streamer->m_Streamer)->held;
}

uint32_t TouchPicture(const ZMVP::FRAME* frame) {
  const SHAPE* s = frame->m_Shp;
  if (frame->m_FrameType != ZMVP::FRAME_VUX || s->width <= 0 || s->height <= 0) std::abort();
  const uint8_t* y = SHAPE_data(s);
  uint32_t sum = 0;
  for (size_t i = 0; i < size_t(s->width) * size_t(s->height) * 3 / 2; ++i) sum += y[i];
  return sum;
}

std::vector<uint8_t> Records(const std::vector<tools::ChunkDesc>& chunks) {
  std::vector<uint8_t> out;
  for (const tools::ChunkDesc& c : chunks) {
    const uint32_t size = uint32_t(c.payload.size()) + 8;
    out.push_back(uint8_t(size));
    out.push_back(uint8_t(size >> 8));
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(c.tag >> (8 * i)));
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(size >> (8 * i)));
    out.insert(out.end(), c.payload.begin(), c.payload.end());
  }
  return out;
}

tools::VuxMovieFrame Moved(tools::VuxFrameKind kind, const tools::VuxPicture& p, int vx, int vy, uint8_t mask) {
  tools::VuxMacroblockPlan plan;
  plan.copyMask = mask;
  plan.withVector = true;
  plan.vx = vx;
  plan.vy = vy;
  plan.delta = {1, -2, 3, -4, 5, -6};
  return {kind, p, std::vector<tools::VuxMacroblockPlan>(size_t(p.width / 16 * p.height / 16), plan)};
}

std::vector<uint8_t> Movie(int width, int height, int quality) {
  tools::VuxPicture p = tools::VuxFlatPicture(width, height, 0, 0, 0);
  for (size_t i = 0; i < p.y.size(); ++i) p.y[i] = uint8_t((i * 7) ^ (i >> 5));
  for (size_t i = 0; i < p.cb.size(); ++i) p.cb[i] = uint8_t(i * 3);
  for (size_t i = 0; i < p.cr.size(); ++i) p.cr[i] = uint8_t(255 - i);
  using K = tools::VuxFrameKind;
  return Records(tools::ZmvpVuxVideo(25.0, quality,
                                     {{K::kKey, p, {}},
                                      Moved(K::kReference, p, 3, -5, 63),
                                      Moved(K::kDisposable, p, -16, 16, 0x15),
                                      Moved(K::kReference, p, 0, 0, 0),
                                      {K::kKey, p, {}},
                                      Moved(K::kDisposable, p, 7, 7, 63)}));
}

}  // namespace

// Seeds: written movies of two sizes and qualities, with every kind of macroblock header.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  fuzzseeds::Write(folder, "small", fuzzseeds::Prefixed({1}, Movie(32, 32, 3)));
  fuzzseeds::Write(folder, "catch_up", fuzzseeds::Prefixed({4}, Movie(48, 32, 12)));
  fuzzseeds::Write(folder, "coarse", fuzzseeds::Prefixed({2}, Movie(64, 16, 90)));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    mallocinit();
    ZMVP::zmvp_sys.AllocMemFunc = Alloc;
    ZMVP::zmvp_sys.FreeMemFunc = Free;
    return true;
  }();
  (void)ready;
  if (size < 1) return 0;
  const uint32_t step = data[0] % 8;
  Source source;
  for (size_t at = 1; at + 2 <= size;) {
    const size_t length = std::min<size_t>(size_t(data[at]) | size_t(data[at + 1]) << 8, size - at - 2);
    source.chunks.emplace_back(data + at + 2, data + at + 2 + length);
    at += 2 + length;
  }
  for (const std::vector<uint8_t>& c : source.chunks) source.records.push_back({nullptr, c.data(), uint32_t(c.size())});
  if (source.records.empty()) return 0;

  ZMVP::STREAMER streamer{&source};
  const ZMVP::CODEC_IDATA idata(&streamer, GetChunk, ReleaseChunk, 1);
  ZMVP::DECODER decoder(&idata);
  ZMVP::CODEC* codec = ZMVP::VUX_CODEC_create();
  if (!codec) std::abort();
  // The decoder keeps the first chunk for the codec's first request.
  ++source.held;
  ZMVP::CHUNK* first = &source.records[source.next++];
  if (decoder.ChooseCodec(codec, first) != ZMVP::USEABLE) return 0;
  ZMVP::FRAME* frame = decoder.GetFrame(0);
  if (frame) fuzzseeds::PassedFirstCheck();
  for (int i = 0; i < 64 && frame; ++i) {
    TouchPicture(frame);
    decoder.ReleaseFrame(frame);
    frame = decoder.GetFrame(decoder.GetCurrentFrameNumber() + step);
  }
  if (frame) decoder.ReleaseFrame(frame);
  return 0;
}
