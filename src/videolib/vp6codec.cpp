#include "videolib/vp6codec_local.h"

#include <cstring>

#include "corelib/byteorder.h"
#include "corelib/bytereader.h"
#include "corelib/sysprint.h"
#include "corelib/vant_exit.h"
#include "gfxlib/shape.h"
#include "platform/vp6/vp6.h"
#include "videolib/framelist_local.h"

namespace ZMVP {

int ZMVP_global_VP6_skipK = 0;
int ZMVP_global_VP6_skipK_frameNo = -1;

namespace {

// A key-frame jump is taken when the clock is this many frames ahead; fewer drop one frame.
constexpr int kSkipToKeyFrameDistance = 17;
// The shape the frames carry: a 4 x 1 image of 32 bits retyped to the movie's picture.
constexpr int kVp6ShapeType = 28;
// The kit's limit on either side of a picture (255 macroblocks).
constexpr int kMaxPictureSide = 4080;

// The kit's hook adapted to the program's allocator interface.
class KitAllocatorAdapter final : public Vp6::KitAllocator {
 public:
  Qel::Allocator::IAllocator* m_allocator = nullptr;
  void* Alloc(uint32_t size) override { return m_allocator->Alloc(size, Qel::TagValuePair{}); }
  void Free(void* block) override { m_allocator->Free(block, 0); }
};

KitAllocatorAdapter s_kitAdapter;
MyAllocator s_myalloc;

uint32_t ChunkTag(const CHUNK* chunk) { return corelib::LoadBE<uint32_t>(chunk->m_DataToDecode); }

struct Vp6Head {
  int width = 0, height = 0;
  uint32_t rateNumerator = 0;
  uint16_t rateDenominator = 0;
};

// False for a head the kit cannot play: a short chunk, an empty or oversized picture, or a rate
// without a denominator.
bool ReadHead(const CHUNK* chunk, Vp6Head& head) {
  corelib::ByteReader r(chunk->m_DataToDecode, chunk->m_DataToDecodeSize);
  r.Seek(12);
  head.width = r.U16LE();
  head.height = r.U16LE();
  r.Seek(24);
  head.rateNumerator = r.U32LE();
  head.rateDenominator = r.U16LE();
  if (!r.Ok()) return false;
  return head.width > 0 && head.height > 0 && head.width <= kMaxPictureSide && head.height <= kMaxPictureSide &&
         head.rateDenominator != 0;
}

// A frame record: a library frame with its list links and reference count.
struct VP6_FRAME : FRAME {
  VP6_FRAME* m_Next = nullptr;
  VP6_FRAME* m_Prev = nullptr;
  int m_ReferenceCount = 0;  // 1 while handed out: the one holder's release frees it
  int m_YBorder = 0;         // the kit's, when the picture was pointed at
};

void DeleteFrame(VP6_FRAME* frame) {
  SHAPE_destroy(frame->m_Shp);
  ZMVP_delete(frame);
}

VP6_FRAME* NewFrame() {
  auto* frame = ZMVP_new<VP6_FRAME>("");
  if (!frame) return nullptr;
  frame->m_FrameType = FRAME_VP6;
  frame->m_Shp = SHAPE_create(4, 1, 32, 0, 0, int(zmvp_sys.m_DefaultMemDir));
  if (!frame->m_Shp) {
    ZMVP_delete(frame);
    return nullptr;
  }
  return frame;
}

class VP6_CODEC_INTERNAL final : public CODEC {
 public:
  VP6_CODEC_INTERNAL();
  ~VP6_CODEC_INTERNAL() override;

  DETECTED_USABILITY_ENUM Init(DECODER* decoder, CHUNK* firstChunk) override;
  FRAME* GetFrame(uint32_t goalFrame) override;
  uint32_t GetCurrentFrameNumber() override { return m_CurrentFrameNumber; }
  float GetFrameRate() override { return m_FrameRate; }
  void ReleaseFrame(FRAME* frame) override;

 private:
  CHUNK* GetNextChunk();
  void ReleaseChunk(CHUNK* chunk) { m_Decoder->ReleaseChunk(chunk); }
  uint32_t GetChunkType(const CHUNK* chunk) const { return chunk ? ChunkTag(chunk) : VP6_TAG_KEYFRAME; }
  bool SetUp();
  bool DecodeIntoKit(const CHUNK* chunk);
  VP6_FRAME* DecodeChunk(const CHUNK* chunk);
  VP6_FRAME* GetFrameFromList();
  void ShowPicture(VP6_FRAME* frame);

  PB_INSTANCE* m_pPB_INST = nullptr;
  bool m_HeadRead = false;  // width, height and rate came from a playable head
  int m_Width = 0;
  int m_Height = 0;
  float m_FrameRate = 0.0f;
  int m_FirstTime = 1;
  uint32_t m_CurrentFrameNumber = 0;
  bool m_HavePicture = false;  // the kit's buffer holds a good picture
  FrameList<VP6_FRAME> m_UsedFrames;
  FrameList<VP6_FRAME> m_FreeFrames;
  DECODER* m_Decoder = nullptr;
};

VP6_CODEC_INTERNAL::VP6_CODEC_INTERNAL() {
  ZMVP_global_VP6_skipK = 0;
  ZMVP_global_VP6_skipK_frameNo = -1;
  VP6_setallocator(&s_myalloc);
  VP6_VPInitLibrary();
}

VP6_CODEC_INTERNAL::~VP6_CODEC_INTERNAL() {
  m_UsedFrames.Clear(DeleteFrame);
  m_FreeFrames.Clear(DeleteFrame);
  VP6_StopDecoder(&m_pPB_INST);
  VP6_VPDeInitLibrary();
}

DETECTED_USABILITY_ENUM VP6_CODEC_INTERNAL::Init(DECODER* decoder, CHUNK* firstChunk) {
  m_Decoder = decoder;
  m_CurrentFrameNumber = 0;
  // The head is read once, here: a head the kit could not play ends the movie at once rather than
  // at its first picture.
  if (!firstChunk || !VP6_CODEC_is_head_chunk_for_codec(ChunkTag(firstChunk))) return USEABLE;
  Vp6Head head;
  if (!ReadHead(firstChunk, head)) {
    SysPrintMsg("VP6_CODEC: movie head refused (%d x %d, rate %u / %u)\n", head.width, head.height, head.rateNumerator,
                head.rateDenominator);
    return NOT_USEABLE;
  }
  m_Width = head.width;
  m_Height = head.height;
  m_FrameRate = float(head.rateNumerator) / float(head.rateDenominator);
  m_HeadRead = true;
  return USEABLE;
}

CHUNK* VP6_CODEC_INTERNAL::GetNextChunk() {
  ++m_CurrentFrameNumber;
  return m_Decoder->GetChunk();
}

bool VP6_CODEC_INTERNAL::SetUp() {
  if (!m_HeadRead) return false;
  const uint32_t frames = m_Decoder->IData().m_MaxFramesOutstanding + 1;
  for (uint32_t i = 0; i < frames; ++i) {
    VP6_FRAME* f = NewFrame();
    if (!f) return false;
    m_FreeFrames.PushFront(f);
  }
  m_FirstTime = 0;
  if (VP6_StartDecoder(&m_pPB_INST, m_Width, m_Height) != 0) return false;
  VP6_SetPbParam(m_pPB_INST, PBC_SET_POSTPROC, 0);
  return true;
}

FRAME* VP6_CODEC_INTERNAL::GetFrame(uint32_t goalFrame) {
  CHUNK* chunk = GetNextChunk();
  if (m_FirstTime && chunk && VP6_CODEC_is_head_chunk_for_codec(ChunkTag(chunk))) {
    const bool started = SetUp();
    ReleaseChunk(chunk);
    if (!started) {
      SysPrintMsg("VP6_CODEC: the decoder kit did not start for %d x %d\n", m_Width, m_Height);
      return nullptr;
    }
    chunk = GetNextChunk();
  } else {
    const int ahead = int(goalFrame - m_CurrentFrameNumber);
    if (ahead >= kSkipToKeyFrameDistance) {
      ++ZMVP_global_VP6_skipK;
      ZMVP_global_VP6_skipK_frameNo = int(m_CurrentFrameNumber);
      // The end of the movie counts as a key frame.
      while (GetChunkType(chunk) != VP6_TAG_KEYFRAME) {
        ReleaseChunk(chunk);
        chunk = GetNextChunk();
      }
    } else if (ahead >= 1) {
      if (!chunk) return nullptr;
      // Inter frames build on their predecessor, so a dropped frame is decoded, only not shown.
      if (VP6_CODEC_is_chunk_for_codec(ChunkTag(chunk))) {
        DecodeIntoKit(chunk);
        ReleaseChunk(chunk);
        chunk = GetNextChunk();
      }
    }
  }
  // Before the first good picture a frame the kit refuses has nothing to show: the next one is
  // tried instead.
  while (chunk) {
    VP6_FRAME* frame = DecodeChunk(chunk);
    ReleaseChunk(chunk);
    if (frame) return frame;
    chunk = GetNextChunk();
  }
  return nullptr;
}

bool VP6_CODEC_INTERNAL::DecodeIntoKit(const CHUNK* chunk) {
  if (!m_pPB_INST || chunk->m_DataToDecodeSize < 8) return false;
  const bool ok = VP6_DecodeFrameToYUV(m_pPB_INST, chunk->m_DataToDecode + 8, chunk->m_DataToDecodeSize - 8, m_Width,
                                       m_Height) == 0;
  m_HavePicture = m_HavePicture || ok;
  return ok;
}

VP6_FRAME* VP6_CODEC_INTERNAL::DecodeChunk(const CHUNK* chunk) {
  VP6_FRAME* frame = GetFrameFromList();
  if (!frame) return nullptr;
  DecodeIntoKit(chunk);
  // A refused frame leaves the kit's last good picture in its buffer: that is shown again.
  if (m_HavePicture) {
    ShowPicture(frame);
    if (SHAPE_data(frame->m_Shp) == nullptr) m_HavePicture = false;
  }
  if (!m_HavePicture) {
    ReleaseFrame(frame);
    return nullptr;
  }
  return frame;
}

void VP6_CODEC_INTERNAL::ShowPicture(VP6_FRAME* frame) {
  YUV_BUFFER_CONFIG config;
  SHAPE* shape = frame->m_Shp;
  if (VP6_GetYUVConfig(m_pPB_INST, &config) != 0) return;
  // The offset word is 32 bits wide, as on the console: shape and picture lie in the same 4 GiB.
  const auto offset = uint32_t(reinterpret_cast<uintptr_t>(config.YBufferStart) - reinterpret_cast<uintptr_t>(shape));
  corelib::StoreBE<uint32_t>(reinterpret_cast<uint8_t*>(shape) + sizeof(SHAPE), offset);
  shape->flags = uint32_t(shape->flags) | SHAPE_FLAG_DATAELSEWHERE;
  shape->id = kVp6ShapeType;
  shape->width = int16_t(m_Width);
  shape->height = int16_t(m_Height);
  frame->m_YBorder = config.YBorder;
  if (SHAPE_data(shape) != config.YBufferStart) {
    SysPrintMsg("VP6_CODEC: the picture lies out of reach of its frame record\n");
    corelib::StoreBE<uint32_t>(reinterpret_cast<uint8_t*>(shape) + sizeof(SHAPE), 0);
    shape->flags = uint32_t(shape->flags) & ~SHAPE_FLAG_DATAELSEWHERE;
    shape->width = 4;
    shape->height = 1;
    m_HavePicture = false;
  }
}

VP6_FRAME* VP6_CODEC_INTERNAL::GetFrameFromList() {
  VP6_FRAME* frame = m_FreeFrames.first;
  if (!frame) {
    VANT_abortmessage(
        "VP6_CODEC_INTERNAL::GetFrameFromList() out of frames did you call CODEC::ReleaseFrame( FRAME *Frame )\n");
    return nullptr;
  }
  m_FreeFrames.Remove(frame);
  m_UsedFrames.PushBack(frame);
  frame->m_ReferenceCount = 1;
  return frame;
}

void VP6_CODEC_INTERNAL::ReleaseFrame(FRAME* base) {
  auto* frame = static_cast<VP6_FRAME*>(base);
  if (!frame || !m_UsedFrames.Contains(frame)) return;
  if (--frame->m_ReferenceCount > 0) return;
  m_UsedFrames.Remove(frame);
  m_FreeFrames.PushBack(frame);
}

}  // namespace

int VP6_CODEC_frame_border(const FRAME* frame) {
  return frame && frame->m_FrameType == FRAME_VP6 ? static_cast<const VP6_FRAME*>(frame)->m_YBorder : 0;
}

CODEC* VP6_CODEC_create() { return ZMVP_new<VP6_CODEC_INTERNAL>(""); }

bool VP6_CODEC_is_head_chunk_for_codec(uint32_t tag) { return tag == VP6_TAG_HEAD; }

bool VP6_CODEC_is_chunk_for_codec(uint32_t tag) { return tag == VP6_TAG_KEYFRAME || tag == VP6_TAG_INTERFRAME; }

void* MyAllocator::Alloc(uint32_t size, const Qel::TagValuePair&) {
  if (size > uint32_t(INT32_MAX) - 4) return nullptr;
  auto* block = static_cast<uint8_t*>(ZMVP_alloc("MyAllocator::Alloc", int32_t(size + 4), 0, 4));
  if (!block) return nullptr;
  mMemUsage += size;
  if (mMemUsage > mHighWater) mHighWater = mMemUsage;
  ++mAllocCount;
  std::memcpy(block, &size, 4);
  return block + 4;
}

void MyAllocator::Free(void* block, uint32_t) {
  if (!block) return;
  uint8_t* start = static_cast<uint8_t*>(block) - 4;
  uint32_t size;
  std::memcpy(&size, start, 4);
  mMemUsage -= size;
  ZMVP_free(start);
}

int MyAllocator::AddRef() { return ++mRefcount; }

int MyAllocator::Release() {
  const int count = --mRefcount;
  // The one instance is static: it outlives every reference.
  return count;
}

MyAllocator& VP6_kitallocator() { return s_myalloc; }

void VP6_setallocator(Qel::Allocator::IAllocator* allocator) {
  s_kitAdapter.m_allocator = allocator;
  Vp6::SetAllocator(allocator ? &s_kitAdapter : nullptr);
}

}  // namespace ZMVP
