#include <cstring>

#include "platform/vp6/vp6_local.h"

namespace vp6kit {

namespace {

struct Plane {
  uint8_t* start;
  int stride, rows;   // the whole plane
  int border;         // rows and columns before the picture
  int width, height;  // the picture in it
};

// Picture rows go in bottom first; each row's left and right borders repeat its end pixels, and
// the rows above and below the picture repeat its first and last stored row.
void StorePlane(const Plane& p, const uint8_t* top, ptrdiff_t stride) {
  const size_t rightBorder = size_t(p.stride - p.border - p.width);
  for (int r = 0; r < p.height; ++r) {
    uint8_t* row = p.start + size_t(p.border + r) * size_t(p.stride);
    const uint8_t* source = top + (p.height - 1 - r) * stride;
    std::memcpy(row + p.border, source, size_t(p.width));
    std::memset(row, source[0], size_t(p.border));
    std::memset(row + p.border + p.width, source[p.width - 1], rightBorder);
  }
  const uint8_t* first = p.start + size_t(p.border) * size_t(p.stride);
  const uint8_t* last = p.start + size_t(p.border + p.height - 1) * size_t(p.stride);
  for (int r = 0; r < p.border; ++r) std::memcpy(p.start + size_t(r) * size_t(p.stride), first, size_t(p.stride));
  for (int r = p.border + p.height; r < p.rows; ++r) {
    std::memcpy(p.start + size_t(r) * size_t(p.stride), last, size_t(p.stride));
  }
}

}  // namespace

Layout LayoutFor(int width, int height) {
  Layout l;
  l.width = width;
  l.height = height;
  l.yStride = width + 2 * kYBorder;
  l.yRows = height + 2 * kYBorder;
  l.uvWidth = (width + 1) / 2;
  l.uvHeight = (height + 1) / 2;
  l.uvStride = l.yStride / 2;
  l.uvRows = l.yRows / 2;
  l.yBytes = size_t(l.yStride) * size_t(l.yRows);
  l.uvBytes = size_t(l.uvStride) * size_t(l.uvRows);
  return l;
}

void StorePicture(const Layout& l, uint8_t* buffer, const TopDownPicture& picture) {
  uint8_t* u = buffer + l.yBytes;
  uint8_t* v = u + l.uvBytes;
  StorePlane({buffer, l.yStride, l.yRows, kYBorder, l.width, l.height}, picture.planes[0], picture.strides[0]);
  StorePlane({u, l.uvStride, l.uvRows, kUVBorder, l.uvWidth, l.uvHeight}, picture.planes[1], picture.strides[1]);
  StorePlane({v, l.uvStride, l.uvRows, kUVBorder, l.uvWidth, l.uvHeight}, picture.planes[2], picture.strides[2]);
}

void ClearPicture(const Layout& l, uint8_t* buffer) {
  std::memset(buffer, 0, l.yBytes);
  std::memset(buffer + l.yBytes, 128, 2 * l.uvBytes);
}

}  // namespace vp6kit
