#pragma once
// The VP6 decoder kit: decodes the frames of a VP6 movie, one instance per movie, into a picture
// buffer of the kit's own layout, and takes its buffer memory through hooks its owner can set.
//
// Picture layout (the buffer VP6_GetYUVConfig describes): planar Y, then U, then V, with no gap.
// The Y plane is (width + 96) x (height + 96) bytes with the picture 48 rows down and 48 columns
// in; each chroma plane is half that size in both directions, with its picture (half the
// picture's size, rounded up) 24 rows down and 24 columns in. Rows run from the bottom of the
// picture to the top: the first picture row in memory is the picture's bottom row. The borders
// repeat the picture's edge pixels. Before the first picture the buffer is black (Y 0, U and V 128).
//
// Memory: only the picture buffer comes through vp6kit_malloc (and so from the owner's allocator);
// the instance and the decoder's own working memory are on the C heap.

#include <cstdint>

// One decoder instance; created by VP6_StartDecoder, ended by VP6_StopDecoder.
struct PB_INSTANCE;

enum PB_COMMAND_TYPE : int {
  PBC_SET_POSTPROC = 0,  // value 0: no post-processing (the only setting this kit has)
};

// Where the current picture lies. The plane starts include the borders.
struct YUV_BUFFER_CONFIG {
  int YWidth = 0;  // the picture
  int YHeight = 0;
  int YStride = 0;  // bytes from one row of the Y plane to the next: width + 96
  int UVWidth = 0;  // the chroma picture: half the picture, rounded up
  int UVHeight = 0;
  int UVStride = 0;                 // (width + 96) / 2
  int YBorder = 0;                  // 48: rows and columns before the picture in the Y plane
  int UVBorder = 0;                 // 24
  uint8_t* YBufferStart = nullptr;  // the whole buffer: Y plane, then U, then V
  uint8_t* UBufferStart = nullptr;
  uint8_t* VBufferStart = nullptr;
};

// Kit start and end. Calls nest: the kit is ready while more starts than ends were made.
// Start answers 0.
int VP6_VPInitLibrary();
void VP6_VPDeInitLibrary();

// Creates an instance for pictures of width x height (1..4,080 each, the most VP6 codes) and its
// black picture buffer. 0 = started; non-zero (and *instance null) when the kit is not ready, the
// size is out of range or memory is short.
int VP6_StartDecoder(PB_INSTANCE** instance, int width, int height);
// Frees the instance and its buffer and sets *instance to null; a null instance is accepted.
void VP6_StopDecoder(PB_INSTANCE** instance);

// PBC_SET_POSTPROC with 0 answers 0; any other command or value answers non-zero (no
// post-processor here).
int VP6_SetPbParam(PB_INSTANCE* instance, PB_COMMAND_TYPE command, unsigned int value);

// Decodes one compressed frame (size bytes at data) into the picture buffer. 0 = a picture of
// width x height (the size the instance was started with) is in the buffer; non-zero when the
// frame does not decode, decodes to another size, or width x height is not the instance's size:
// the buffer then keeps the last good picture.
int VP6_DecodeFrameToYUV(PB_INSTANCE* instance, const uint8_t* data, uint32_t size, int width, int height);

// Describes the instance's picture buffer. 0 = filled in; non-zero for a null argument.
int VP6_GetYUVConfig(PB_INSTANCE* instance, YUV_BUFFER_CONFIG* config);

namespace Vp6 {

// What the kit's memory comes from, implemented by its owner (the video library adapts its
// allocator to it).
class KitAllocator {
 public:
  // Null when no memory is left.
  virtual void* Alloc(uint32_t size) = 0;
  virtual void Free(void* block) = 0;

 protected:
  ~KitAllocator() = default;
};

// The allocator of the kit's memory; null: the C heap.
extern KitAllocator* gAllocator;

// Sets the allocator. Free hands a block to the allocator set at that time, so the allocator is
// changed only while the kit holds no memory.
void SetAllocator(KitAllocator* allocator);
void* Alloc(uint32_t size);
void Free(void* block);

}  // namespace Vp6

// The kit's memory hooks: Vp6::Alloc and Vp6::Free.
void* vp6kit_malloc(uint32_t size);
void vp6kit_free(void* block);
