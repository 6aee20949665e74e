#include "videolib/vuxcodec.h"

#include <bit>
#include <cstring>

#include "corelib/byteorder.h"
#include "corelib/bytereader.h"
#include "corelib/sysprint.h"
#include "corelib/vant_exit.h"
#include "gfxlib/shape.h"
#include "videolib/framelist_local.h"
#include "videolib/vuxdecode_local.h"
#include "videolib/vuxtables.h"

namespace ZMVP {

namespace {

// The shape type byte of a VUX frame's planes.
constexpr uint8_t kVuxShapeType = 108;
// The planes start after the shape header; the pixels, not the header, are aligned for the
// texture hardware.
constexpr int32_t kShapeHeader = 16;
constexpr uint32_t kPixelAlignment = 32;
// The period is a frame's length in milliseconds scaled by 65535; this is the float just above
// 1 / 65536 that turns it back.
constexpr float kPeriodToMs = std::bit_cast<float>(0x37800080u);

// 0 (no codec's tag) for a chunk too short for its header.
uint32_t VuxChunkTag(const CHUNK* chunk) {
  constexpr uint32_t kChunkHeader = 8;
  return chunk->m_DataToDecodeSize < kChunkHeader ? 0 : corelib::LoadBE<uint32_t>(chunk->m_DataToDecode);
}

struct VUX_FRAME : FRAME {
  VUX_FRAME* m_Next = nullptr;
  VUX_FRAME* m_Prev = nullptr;
  int m_ReferenceCount = 0;  // 2 while it is the reference and handed out, else 1 while handed out
};

// One plane's square of a macroblock (`side` samples) as the reference has it, or mid-grey.
void KeepMacroblock(const uint8_t* reference, uint8_t* picture, size_t offset, int side, size_t stride) {
  for (int r = 0; r < side; ++r) {
    uint8_t* row = picture + offset + size_t(r) * stride;
    if (reference) {
      std::memcpy(row, reference + offset + size_t(r) * stride, size_t(side));
    } else {
      std::memset(row, 128, size_t(side));
    }
  }
}

// The shape record keeps width and height as signed 16-bit numbers.
constexpr int kVuxMaxPictureSide = 0x7FFF & ~(VUX_MACROBLOCK - 1);

struct VuxHead {
  int32_t period = 0;
  int width = 0, height = 0;
};

// False for a chunk too short for its head, an empty picture, one not made of whole macroblocks,
// one wider or higher than a shape record holds or whose frame block would not fit the allocator's
// size, or a period that gives no frame rate.
bool ReadHead(const CHUNK* chunk, VuxHead& head) {
  corelib::ByteReader r(chunk->m_DataToDecode, chunk->m_DataToDecodeSize);
  r.Seek(VUX_PERIOD_OFFSET);
  head.period = int32_t(r.U32LE());
  head.width = r.U16LE();
  head.height = r.U16LE();
  if (!r.Ok() || chunk->m_DataToDecodeSize < VUX_BITSTREAM_OFFSET) return false;
  const int64_t block = int64_t(head.width) * head.height * 3 / 2 + kShapeHeader;
  return head.width > 0 && head.height > 0 && head.width % VUX_MACROBLOCK == 0 && head.height % VUX_MACROBLOCK == 0 &&
         head.width <= kVuxMaxPictureSide && head.height <= kVuxMaxPictureSide && block <= INT32_MAX && head.period > 0;
}

class VUX_CODEC_INTERNAL final : public CODEC {
 public:
  ~VUX_CODEC_INTERNAL() override;

  DETECTED_USABILITY_ENUM Init(DECODER* decoder, CHUNK* firstChunk) override;
  FRAME* GetFrame(uint32_t goalFrame) override;
  uint32_t GetCurrentFrameNumber() override { return m_CurrentFrameNumber; }
  float GetFrameRate() override { return m_FrameRate; }
  void ReleaseFrame(FRAME* frame) override;

 private:
  CHUNK* GetNextChunk();
  void ReleaseChunk(CHUNK* chunk) { m_Decoder->ReleaseChunk(chunk); }
  uint32_t GetChunkType(const CHUNK* chunk) const { return chunk ? VuxChunkTag(chunk) : VUX_TAG_KEY; }
  bool CreateFrames();
  VUX_FRAME* NewFrame() const;
  VUX_FRAME* TakeFrame(int referenceCount, const char* abortMessage);
  VUX_FRAME* CreateKorM();
  VUX_FRAME* CreateE();
  VUX_FRAME* DecodeChunk(const CHUNK* chunk);
  void DecodePicture(const uint8_t* reference, uint8_t* picture);

  float m_FrameRate = 0.0f;
  int m_VideoPeriod = 0;
  int m_FirstTime = 1;
  bool m_NoFrames = false;  // the pool could not be made: the movie has ended
  int m_Width = 0;
  int m_Height = 0;
  VUX_FRAME* m_RefFrame = nullptr;
  uint32_t m_CurrentFrameNumber = 0;
  FrameList<VUX_FRAME> m_UsedFrames;
  FrameList<VUX_FRAME> m_FreeFrames;
  DECODER* m_Decoder = nullptr;
};

void DeleteVuxFrame(VUX_FRAME* frame) {
  ZMVP_free(frame->m_Shp);
  ZMVP_delete(frame);
}

VUX_CODEC_INTERNAL::~VUX_CODEC_INTERNAL() {
  m_UsedFrames.Clear(DeleteVuxFrame);
  m_FreeFrames.Clear(DeleteVuxFrame);
}

DETECTED_USABILITY_ENUM VUX_CODEC_INTERNAL::Init(DECODER* decoder, CHUNK* firstChunk) {
  m_Decoder = decoder;
  m_RefFrame = nullptr;
  m_CurrentFrameNumber = 0;
  // The first chunk gives the picture size and rate for the whole movie: one the decoder cannot
  // play ends the movie at once.
  VuxHead head;
  if (!firstChunk || !ReadHead(firstChunk, head)) {
    SysPrintMsg("VUX_CODEC: first chunk refused (%d x %d, period %d)\n", head.width, head.height, head.period);
    return NOT_USEABLE;
  }
  m_VideoPeriod = head.period;
  m_Width = head.width;
  m_Height = head.height;
  m_FrameRate = 1000.0f / (float(m_VideoPeriod) * kPeriodToMs);
  return USEABLE;
}

CHUNK* VUX_CODEC_INTERNAL::GetNextChunk() {
  ++m_CurrentFrameNumber;
  return m_Decoder->GetChunk();
}

FRAME* VUX_CODEC_INTERNAL::GetFrame(uint32_t goalFrame) {
  if (m_NoFrames) return nullptr;
  CHUNK* chunk = GetNextChunk();
  if (!m_FirstTime) {
    const int behind = int(goalFrame - m_CurrentFrameNumber);
    if (behind > 2) {
      // The end of the movie counts as a key frame.
      while (GetChunkType(chunk) != VUX_TAG_KEY) {
        ReleaseChunk(chunk);
        chunk = GetNextChunk();
      }
    } else {
      // Reference frames are never dropped: later frames are predicted from them.
      for (int i = 0; i < behind && chunk && GetChunkType(chunk) == VUX_TAG_DISPOSABLE; ++i) {
        ReleaseChunk(chunk);
        chunk = GetNextChunk();
      }
    }
  }
  // A chunk that gives no picture (another tag, too short, predicted before any key frame) is
  // passed over.
  while (chunk) {
    VUX_FRAME* frame = DecodeChunk(chunk);
    ReleaseChunk(chunk);
    if (frame) return frame;
    if (m_NoFrames) return nullptr;
    chunk = GetNextChunk();
  }
  ReleaseFrame(m_RefFrame);
  m_RefFrame = nullptr;
  return nullptr;
}

VUX_FRAME* VUX_CODEC_INTERNAL::NewFrame() const {
  auto* frame = ZMVP_new<VUX_FRAME>("VUX_FRAME");
  if (!frame) return nullptr;
  frame->m_FrameType = FRAME_VUX;
  const int32_t size = int32_t(int64_t(m_Width) * m_Height * 3 / 2 + kShapeHeader);
  auto* block = static_cast<uint8_t*>(ZMVP_alloc("VUX_FRAME::m_Shape", size, kPixelAlignment, kShapeHeader));
  if (!block) {
    ZMVP_delete(frame);
    return nullptr;
  }
  std::memset(block, 0, kShapeHeader);
  auto* shape = reinterpret_cast<SHAPE*>(block);
  shape->id = kVuxShapeType;
  shape->width = int16_t(m_Width);
  shape->height = int16_t(m_Height);
  frame->m_Shp = shape;
  return frame;
}

// The caller's frames, the one being decoded, and the reference the codec keeps besides: a caller
// that holds the frame on screen while the next is decoded (as the display does) would otherwise
// run out at the second disposable frame in a row, whenever that frame is not the reference.
bool VUX_CODEC_INTERNAL::CreateFrames() {
  const uint32_t frames = m_Decoder->IData().m_MaxFramesOutstanding + 2;
  for (uint32_t i = 0; i < frames; ++i) {
    VUX_FRAME* f = NewFrame();
    if (!f) {
      SysPrintMsg("VUX_CODEC: no memory for %u frames of %d x %d\n", frames, m_Width, m_Height);
      return false;
    }
    m_FreeFrames.PushFront(f);
  }
  return true;
}

VUX_FRAME* VUX_CODEC_INTERNAL::TakeFrame(int referenceCount, const char* abortMessage) {
  VUX_FRAME* frame = m_FreeFrames.first;
  if (!frame) {
    VANT_abortmessage("%s", abortMessage);
    return nullptr;
  }
  m_FreeFrames.Remove(frame);
  m_UsedFrames.PushBack(frame);
  frame->m_ReferenceCount = referenceCount;
  return frame;
}

VUX_FRAME* VUX_CODEC_INTERNAL::CreateKorM() {
  return TakeFrame(2,
                   "VUX_CODEC_INTERNAL::CreateIorP() out of frames did you call CODEC::ReleaseFrame( FRAME *Frame )\n");
}

VUX_FRAME* VUX_CODEC_INTERNAL::CreateE() {
  return TakeFrame(1, "VUX_CODEC_INTERNAL::CreateB() out of frames did you call CODEC::ReleaseFrame( FRAME *Frame )\n");
}

VUX_FRAME* VUX_CODEC_INTERNAL::DecodeChunk(const CHUNK* chunk) {
  if (m_FirstTime) {
    m_FirstTime = 0;
    if (!CreateFrames()) {
      m_NoFrames = true;
      return nullptr;
    }
  }
  const uint32_t tag = VuxChunkTag(chunk);
  if (!VUX_CODEC_is_chunk_for_codec(tag) || chunk->m_DataToDecodeSize < VUX_BITSTREAM_OFFSET) return nullptr;
  if (tag != VUX_TAG_KEY && !m_RefFrame) return nullptr;
  const uint8_t* reference = m_RefFrame ? SHAPE_data(m_RefFrame->m_Shp) : nullptr;
  VUX_FRAME* frame = nullptr;
  if (tag == VUX_TAG_KEY) {
    ReleaseFrame(m_RefFrame);
    m_RefFrame = nullptr;
    reference = nullptr;
    frame = CreateKorM();
  } else {
    frame = tag == VUX_TAG_REFERENCE ? CreateKorM() : CreateE();
  }
  if (!frame) return nullptr;
  const auto quality = int8_t(chunk->m_DataToDecode[VUX_QUALITY_OFFSET]);
  VUX_initdecode(chunk->m_DataToDecode + VUX_BITSTREAM_OFFSET, chunk->m_DataToDecodeSize - VUX_BITSTREAM_OFFSET,
                 tag != VUX_TAG_KEY, quality);
  DecodePicture(reference, SHAPE_data(frame->m_Shp));
  if (tag == VUX_TAG_REFERENCE) {
    ReleaseFrame(m_RefFrame);
    m_RefFrame = frame;
  } else if (tag == VUX_TAG_KEY) {
    m_RefFrame = frame;
  }
  return frame;
}

// Every macroblock, rows top to bottom. A bitstream that ends before the last macroblock leaves
// the rest of the picture, the macroblock that ran out included, as the reference shows it
// (mid-grey without one).
void VUX_CODEC_INTERNAL::DecodePicture(const uint8_t* reference, uint8_t* picture) {
  const size_t lumaSize = size_t(m_Width) * size_t(m_Height);
  const size_t cbOffset = lumaSize, crOffset = lumaSize * 5 / 4;
  bool overrun = false;
  for (int y = 0; y < m_Height; y += VUX_MACROBLOCK) {
    for (int x = 0; x < m_Width; x += VUX_MACROBLOCK) {
      const size_t luma = size_t(y) * size_t(m_Width) + size_t(x);
      const size_t chroma = size_t(y) * size_t(m_Width) / 4 + size_t(x) / 2;
      if (!overrun) {
        const VUX_VECTORLIMITS limits{-x, m_Width - VUX_MACROBLOCK - x, -y, m_Height - VUX_MACROBLOCK - y};
        const bool predicted = reference != nullptr;
        VUX_decodemacroblock(predicted ? reference + luma : nullptr,
                             predicted ? reference + cbOffset + chroma : nullptr,
                             predicted ? reference + crOffset + chroma : nullptr, picture + luma,
                             picture + cbOffset + chroma, picture + crOffset + chroma, m_Width, limits);
        overrun = VUX_overrun();
        if (!overrun) continue;
      }
      KeepMacroblock(reference, picture, luma, VUX_MACROBLOCK, size_t(m_Width));
      KeepMacroblock(reference, picture, cbOffset + chroma, VUX_MACROBLOCK / 2, size_t(m_Width / 2));
      KeepMacroblock(reference, picture, crOffset + chroma, VUX_MACROBLOCK / 2, size_t(m_Width / 2));
    }
  }
}

void VUX_CODEC_INTERNAL::ReleaseFrame(FRAME* base) {
  auto* frame = static_cast<VUX_FRAME*>(base);
  if (!frame || !m_UsedFrames.Contains(frame)) return;
  if (--frame->m_ReferenceCount > 0) return;
  m_UsedFrames.Remove(frame);
  m_FreeFrames.PushBack(frame);
}

}  // namespace

CODEC* VUX_CODEC_create() { return ZMVP_new<VUX_CODEC_INTERNAL>("VUX_CODEC_INTERNAL"); }

bool VUX_CODEC_is_chunk_for_codec(uint32_t tag) {
  return tag == VUX_TAG_KEY || tag == VUX_TAG_REFERENCE || tag == VUX_TAG_DISPOSABLE;
}

}  // namespace ZMVP
