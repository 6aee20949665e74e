#pragma once
// The VP6 codec: reads the movie's "MVhd" head chunk, runs the decoder kit on the "MV0K" / "MV0F"
// frame chunks, keeps a small pool of frame records that point at the kit's picture, catches up
// with the clock by dropping frames, and routes the kit's memory to the library's hooks.

#include <cstdint>

#include "system/iallocator.h"
#include "videolib/zmvp.h"

namespace ZMVP {

// Tags as the big-endian value of their four characters.
inline constexpr uint32_t VP6_TAG_HEAD = 0x4D566864;        // "MVhd"
inline constexpr uint32_t VP6_TAG_KEYFRAME = 0x4D56304B;    // "MV0K"
inline constexpr uint32_t VP6_TAG_INTERFRAME = 0x4D563046;  // "MV0F"

// The head chunk is read up to this byte (the frame-rate denominator ends there).
inline constexpr uint32_t VP6_HEAD_MINSIZE = 30;

// Null when the hooks give no memory.
CODEC* VP6_CODEC_create();
bool VP6_CODEC_is_head_chunk_for_codec(uint32_t tag);
bool VP6_CODEC_is_chunk_for_codec(uint32_t tag);
// The decoder kit's border on every side of a VP6 frame's picture, in luma pixels, as the kit
// described its buffer when the frame was decoded; 0 for other frames.
int VP6_CODEC_frame_border(const FRAME* frame);

// Jumps to a key frame so far, and the frame number at the last one (-1: none yet).
extern int ZMVP_global_VP6_skipK;
extern int ZMVP_global_VP6_skipK_frameNo;

// The decoder kit's memory, from the library's hook: each block carries its size in a word
// before it for the usage figures.
class MyAllocator final : public Qel::Allocator::IAllocator {
 public:
  void* Alloc(uint32_t size, const Qel::TagValuePair& tags) override;
  void Free(void* block, uint32_t size) override;
  int AddRef() override;
  int Release() override;

  int mRefcount = 1;
  uint32_t mHighWater = 0;
  uint32_t mMemUsage = 0;
  uint32_t mAllocCount = 0;
};

// The one instance the codec gives the kit.
MyAllocator& VP6_kitallocator();

// Gives the kit its memory from `allocator` (null: the C heap), through the kit's own hook.
void VP6_setallocator(Qel::Allocator::IAllocator* allocator);

}  // namespace ZMVP
