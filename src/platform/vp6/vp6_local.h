#pragma once
// The kit's inside: the instance, the picture buffer layout, and the two ways of decoding (the
// real decoder and the fake of vp6_host.h).

#include <cstddef>
#include <cstdint>

#include "platform/vp6/vp6.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace vp6kit {

inline constexpr int kYBorder = 48;
inline constexpr int kUVBorder = 24;
inline constexpr int kMaxSide = 255 * 16;  // a frame header counts macroblocks in a byte

// Sizes of the picture buffer for one picture size.
struct Layout {
  int width = 0, height = 0;       // the picture
  int yStride = 0, yRows = 0;      // the Y plane
  int uvWidth = 0, uvHeight = 0;   // the chroma picture
  int uvStride = 0, uvRows = 0;    // each chroma plane
  size_t yBytes = 0, uvBytes = 0;  // one plane
  size_t Total() const { return yBytes + 2 * uvBytes; }
};

Layout LayoutFor(int width, int height);

// A decoded picture with its rows top first, as decoders give it.
struct TopDownPicture {
  const uint8_t* planes[3] = {};
  ptrdiff_t strides[3] = {};
};

// Writes the picture bottom row first into the buffer and fills the borders with its edge pixels.
void StorePicture(const Layout& layout, uint8_t* buffer, const TopDownPicture& picture);
// Black: Y 0, U and V 128.
void ClearPicture(const Layout& layout, uint8_t* buffer);

}  // namespace vp6kit

struct PB_INSTANCE {
  vp6kit::Layout layout;
  uint8_t* buffer = nullptr;  // from vp6kit_malloc
  bool fake = false;
  AVCodecContext* codec = nullptr;  // the real decoder (null for a fake instance)
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
};

namespace vp6kit {

// Whether instances started now are fake ones.
bool FakeSelected();
// A fake instance's decode (see vp6_host.h).
int FakeDecode(PB_INSTANCE& instance, const uint8_t* data, uint32_t size);

// The real decoder of an instance: opened for its size, closed with every buffer of its own.
bool OpenDecoder(PB_INSTANCE& instance);
void CloseDecoder(PB_INSTANCE& instance);
int Decode(PB_INSTANCE& instance, const uint8_t* data, uint32_t size);

}  // namespace vp6kit
