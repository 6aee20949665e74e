// Copies out of the embedded frame buffer: to textures (tiled formats, half-size box filter)
// and to the display buffer (vertical filter and line scaling), each with the optional clear;
// the pixel counters; the texture cache's invalidation.

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <span>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/gx/gx_local.h"
#include "platform/gx/texencode.h"
#include "platform/os/os.h"

using namespace gxi;

namespace {

struct DisplayFrame {
  u32 width = 0, height = 0;
  std::vector<u8> rgba;
  bool valid = false;
};

DisplayFrame& Frame() {
  static DisplayFrame* f = new DisplayFrame;
  return *f;
}

// Bytes i of three lines weighed (wa + wm + wb at most 256, so no 16-bit sum overflows), rounded
// and saturated, sixteen at a time; returns where the caller's own loop carries on.
u32 FilterBytesWide(const u8* above, const u8* mid, const u8* below, u32 wa, u32 wm, u32 wb, u32 n, u8* out) {
  u32 i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(32);
  const __m128i ka = _mm_set1_epi16(static_cast<s16>(wa)), km = _mm_set1_epi16(static_cast<s16>(wm)),
                kb = _mm_set1_epi16(static_cast<s16>(wb));
  auto weigh = [&](__m128i a, __m128i m, __m128i b) {
    __m128i sum = _mm_add_epi16(_mm_mullo_epi16(a, ka), _mm_mullo_epi16(m, km));
    sum = _mm_add_epi16(_mm_add_epi16(sum, _mm_mullo_epi16(b, kb)), half);
    return _mm_srli_epi16(sum, 6);
  };
  for (; i + 16 <= n; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + i));
    const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mid + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(below + i));
    const __m128i lo = weigh(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(m, zero), _mm_unpacklo_epi8(b, zero));
    const __m128i hi = weigh(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(m, zero), _mm_unpackhi_epi8(b, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
  }
#else
  (void)above, (void)mid, (void)below, (void)wa, (void)wm, (void)wb, (void)n, (void)out;
#endif
  return i;
}

// One source line of the frame buffer with the copy's vertical filter applied: the seven
// coefficients (in 64ths) weigh the line above (0, 1), the line itself (2, 3, 4) and the
// line below (5, 6); lines outside the source repeat its edge.
void FilteredLine(const State& s, const Efb& efb, u32 left, u32 top, u32 w, u32 h, u32 y, u8* out) {
  auto row = [&](s32 yy) {
    yy = std::clamp<s32>(yy, 0, static_cast<s32>(h) - 1);
    return &efb.color[(static_cast<size_t>(top + yy) * kEfbMaxWidth + left) * 4];
  };
  const u8* above = row(static_cast<s32>(y) - 1);
  const u8* mid = row(static_cast<s32>(y));
  const u8* below = row(static_cast<s32>(y) + 1);
  if (!s.copyVf) {
    std::memcpy(out, mid, w * 4);
    return;
  }
  const u8* f = s.copyVfilter;
  u32 wa = f[0] + f[1], wm = f[2] + f[3] + f[4], wb = f[5] + f[6];
  const u32 n = w * 4;
  u32 i = wa + wm + wb <= 256 ? FilterBytesWide(above, mid, below, wa, wm, wb, n, out) : 0;
  for (; i < n; ++i) {
    u32 v = (above[i] * wa + mid[i] * wm + below[i] * wb + 32) >> 6;
    out[i] = static_cast<u8>(std::min(255u, v));
  }
}

// Sets the alpha of `pixels` RGBA8 pixels to 255 a whole pixel at a time (a loop the compiler
// widens), rather than one byte in four.
void MakeOpaque(u8* rgba, size_t pixels) {
  static_assert(std::endian::native == std::endian::little, "alpha is the pixel word's top byte");
  for (size_t i = 0; i < pixels; ++i) {
    u32 word;
    std::memcpy(&word, rgba + i * 4, 4);
    word |= 0xFF000000u;
    std::memcpy(rgba + i * 4, &word, 4);
  }
}

// `n` copies of one RGBA8 pixel: the pixel, then what is written so far copied after itself,
// in a handful of block copies rather than one small store a pixel.
void FillPixels(u8* p, const u8 pixel[4], u32 n) {
  if (n == 0) return;
  std::memcpy(p, pixel, 4);
  for (size_t done = 1; done < n;) {
    const size_t more = std::min<size_t>(done, n - done);
    std::memcpy(p + done * 4, p, more * 4);
    done += more;
  }
}

// The clear writes what the pixel engine may write: colour, alpha and depth each only while their
// updates are on, as for drawn pixels.
void ClearRegion(const State& s, Efb& efb, u32 left, u32 top, u32 w, u32 h) {
  const GXColor& c = s.copyClearColor;
  const u8 pixel[4] = {Quantise(s.pixelFmt, 0, c.r), Quantise(s.pixelFmt, 1, c.g), Quantise(s.pixelFmt, 2, c.b),
                       s.pixelFmt == GX_PF_RGBA6_Z24 ? Quantise(s.pixelFmt, 3, c.a) : u8{255}};
  const bool alpha = s.pixelFmt != GX_PF_RGBA6_Z24 || s.alphaUpdate;
  const u32 first = s.colorUpdate ? 0 : 3, count = (s.colorUpdate ? 3 : 0) + (alpha ? 1 : 0);
  for (u32 y = top; y < top + h; ++y) {
    const size_t row = static_cast<size_t>(y) * kEfbMaxWidth + left;
    if (count == 4) {
      u8* p = &efb.color[row * 4];
      FillPixels(p, pixel, w);
    } else if (count > 0) {
      u8* p = &efb.color[row * 4 + first];
      for (u32 x = 0; x < w; ++x) std::memcpy(p + 4 * x, pixel + first, count);
    }
    if (s.zUpdate) std::fill_n(&efb.depth[row], w, s.copyClearZ);
  }
}

// Clips a source rectangle to the frame buffer; false when nothing is left.
bool ClipSource(const u16* src, u32* left, u32* top, u32* w, u32* h) {
  *left = std::min<u32>(src[0], kEfbMaxWidth);
  *top = std::min<u32>(src[1], kEfbMaxHeight);
  *w = std::min<u32>(src[2], kEfbMaxWidth - *left);
  *h = std::min<u32>(src[3], kEfbMaxHeight - *top);
  return *w > 0 && *h > 0;
}

#if defined(__SSE2__)
// Pixels [x, x + 8) of an RGBA8 line as 16-bit red, green and blue lanes.
void SplitChannels(const u8* rgba, __m128i* r, __m128i* g, __m128i* b) {
  const __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgba));
  const __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgba + 16));
  const __m128i low = _mm_set1_epi32(0xFF);
  *r = _mm_packs_epi32(_mm_and_si128(p0, low), _mm_and_si128(p1, low));
  *g = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(p0, 8), low), _mm_and_si128(_mm_srli_epi32(p1, 8), low));
  *b = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(p0, 16), low), _mm_and_si128(_mm_srli_epi32(p1, 16), low));
}

// Each pixel pair's mean of 8 pixels in 16-bit lanes, then of the next 8: 8 pair means.
__m128i PairMeans(__m128i first, __m128i second) {
  const __m128i even = _mm_set1_epi32(0xFFFF);
  const __m128i a = _mm_srli_epi32(_mm_add_epi32(_mm_and_si128(first, even), _mm_srli_epi32(first, 16)), 1);
  const __m128i b = _mm_srli_epi32(_mm_add_epi32(_mm_and_si128(second, even), _mm_srli_epi32(second, 16)), 1);
  return _mm_packs_epi32(a, b);
}

// (66 r + 129 g + 25 b + 128) / 256 + 16 per 16-bit lane: the sum stays below 2^16 and the
// result inside 16..235.
__m128i Luma(__m128i r, __m128i g, __m128i b) {
  __m128i sum = _mm_add_epi16(_mm_mullo_epi16(r, _mm_set1_epi16(66)), _mm_mullo_epi16(g, _mm_set1_epi16(129)));
  sum = _mm_add_epi16(_mm_add_epi16(sum, _mm_mullo_epi16(b, _mm_set1_epi16(25))), _mm_set1_epi16(128));
  return _mm_add_epi16(_mm_srli_epi16(sum, 8), _mm_set1_epi16(16));
}

// (kr r + kg g + kb b + 128) / 256 + 128 per 16-bit lane, the division rounding towards zero;
// for the chroma weights the sum lies within +-28,700, so the result lies inside 16..240.
__m128i Chroma(__m128i r, __m128i g, __m128i b, s16 kr, s16 kg, s16 kb) {
  __m128i sum = _mm_add_epi16(_mm_mullo_epi16(r, _mm_set1_epi16(kr)), _mm_mullo_epi16(g, _mm_set1_epi16(kg)));
  sum = _mm_add_epi16(_mm_add_epi16(sum, _mm_mullo_epi16(b, _mm_set1_epi16(kb))), _mm_set1_epi16(128));
  const __m128i towardZero = _mm_and_si128(_mm_srai_epi16(sum, 15), _mm_set1_epi16(255));
  return _mm_add_epi16(_mm_srai_epi16(_mm_add_epi16(sum, towardZero), 8), _mm_set1_epi16(128));
}

// Sixteen pixels of RGBA8 into their 32 bytes of Y U Y V; returns the pixels done.
u32 WriteYuvWide(const u8* rgba, u32 cols, u8* dest) {
  u32 x = 0;
  for (; x + 16 <= cols; x += 16) {
    __m128i r0, g0, b0, r1, g1, b1;
    SplitChannels(rgba + static_cast<size_t>(x) * 4, &r0, &g0, &b0);
    SplitChannels(rgba + static_cast<size_t>(x) * 4 + 32, &r1, &g1, &b1);
    const __m128i y = _mm_packus_epi16(Luma(r0, g0, b0), Luma(r1, g1, b1));
    const __m128i r = PairMeans(r0, r1), g = PairMeans(g0, g1), b = PairMeans(b0, b1);
    const __m128i u = _mm_packus_epi16(Chroma(r, g, b, -38, -74, 112), _mm_setzero_si128());
    const __m128i v = _mm_packus_epi16(Chroma(r, g, b, 112, -94, -18), _mm_setzero_si128());
    const __m128i uv = _mm_unpacklo_epi8(u, v);
    u8* d = dest + static_cast<size_t>(x) * 2;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi8(y, uv));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), _mm_unpackhi_epi8(y, uv));
  }
  return x;
}
#endif

// The display buffer's console layout: two bytes a pixel, Y U Y V per pixel pair. One line of
// `cols` pixels of RGBA8.
void WriteYuvLine(const u8* rgba, u32 cols, u8* dest) {
  auto Y = [](const u8* p) {
    return static_cast<u8>(std::clamp((66 * p[0] + 129 * p[1] + 25 * p[2] + 128) / 256 + 16, 0, 255));
  };
#if defined(__SSE2__)
  u32 x = WriteYuvWide(rgba, cols, dest);
#else
  u32 x = 0;
#endif
  for (; x + 1 < cols; x += 2) {
    const u8* a = &rgba[static_cast<size_t>(x) * 4];
    const u8* b = a + 4;
    s32 r = (a[0] + b[0]) / 2, g = (a[1] + b[1]) / 2, bl = (a[2] + b[2]) / 2;
    u8 u = static_cast<u8>(std::clamp((-38 * r - 74 * g + 112 * bl + 128) / 256 + 128, 0, 255));
    u8 v = static_cast<u8>(std::clamp((112 * r - 94 * g - 18 * bl + 128) / 256 + 128, 0, 255));
    u8* d = dest + static_cast<size_t>(x) * 2;
    d[0] = Y(a), d[1] = u, d[2] = Y(b), d[3] = v;
  }
}

// What each row of a display copy reads and writes; the rows' job holds only a reference to it,
// which the call wrapper keeps without allocating.
struct DispRows {
  const State& s;
  const Efb& efb;
  u32 left, top, w, h;
  // Only what fits the destination's width and height is written.
  u32 cols, yuvLines;
  u8* rgba;
  u8* dest;

  void Convert(u32 first, u32 last) const {
    for (u32 y = first; y < last; ++y) {
      const u32 sy = std::min(h - 1, static_cast<u32>(y / s.dispYScale));
      u8* o = &rgba[static_cast<size_t>(y) * w * 4];
      FilteredLine(s, efb, left, top, w, h, sy, o);
      MakeOpaque(o, w);
      if (dest != nullptr && y < yuvLines) WriteYuvLine(o, cols, dest + static_cast<size_t>(y) * s.dispDstWidth * 2);
    }
  }
};

void CopyDisp(u8* dest, bool clear) {
  RasterFlush();
  const State& s = GpState();
  Efb& efb = GetEfb();
  u32 left, top, w, h;
  if (!ClipSource(s.dispSrc, &left, &top, &w, &h)) {
    OSReport("GXCopyDisp: empty source rectangle\n");
    return;
  }
  u32 lines = std::max<u32>(1, static_cast<u32>(h * s.dispYScale + 0.5f));
  DisplayFrame& f = Frame();
  f.width = w;
  f.height = lines;
  // Every byte is written below: the frame keeps its buffer from copy to copy.
  f.rgba.resize(static_cast<size_t>(w) * lines * 4);
  const DispRows rows{
      s,   efb, left, top, w, h, std::min<u32>(w, s.dispDstWidth), std::min<u32>(lines, s.dispDstHeight), f.rgba.data(),
      dest};
  RasterForRows(lines, [&rows](u32 first, u32 last) { rows.Convert(first, last); });
  f.valid = true;
  if (clear) ClearRegion(s, efb, left, top, w, h);
}

// Grows to the largest size asked for and stays: a copy made every frame allocates and clears
// no memory once its buffers have their size. What a call reads it has written first.
template <typename T>
class Scratch {
 public:
  std::span<T> Take(size_t n) {
    if (n > m_capacity) {
      m_data.reset(new T[n]);
      m_capacity = n;
    }
    return {m_data.get(), n};
  }

 private:
  std::unique_ptr<T[]> m_data;
  size_t m_capacity = 0;
};

struct CopyBuffers {
  Scratch<u8> filtered, rgba;
  Scratch<u32> z;
};

CopyBuffers& Buffers() {
  static CopyBuffers* b = new CopyBuffers;
  return *b;
}

// Half size: the average of each 2 x 2 block of the filtered source (edges repeat).
void HalveRow(std::span<const u8> filtered, u32 w, u32 h, u32 y, u32 ow, u8* __restrict out) {
  const u32 sy0 = std::min(h - 1, 2 * y), sy1 = std::min(h - 1, 2 * y + 1);
  const u8* __restrict r0 = &filtered[static_cast<size_t>(sy0) * w * 4];
  const u8* __restrict r1 = &filtered[static_cast<size_t>(sy1) * w * 4];
  // Where both columns of a pair lie inside the row the loop has no clamps and the compiler
  // widens it; only a one-pixel-wide source repeats its edge.
  const u32 inner = std::min(ow, w / 2);
  for (u32 x = 0; x < inner; ++x)
    for (u32 k = 0; k < 4; ++k) {
      const u32 sum = r0[8 * x + k] + r0[8 * x + 4 + k] + r1[8 * x + k] + r1[8 * x + 4 + k];
      out[4 * x + k] = static_cast<u8>((sum + 2) / 4);
    }
  for (u32 x = inner; x < ow; ++x) {
    const u32 sx0 = std::min(w - 1, 2 * x) * 4, sx1 = std::min(w - 1, 2 * x + 1) * 4;
    for (u32 k = 0; k < 4; ++k) {
      const u32 sum = r0[sx0 + k] + r0[sx1 + k] + r1[sx0 + k] + r1[sx1 + k];
      out[x * 4 + k] = static_cast<u8>((sum + 2) / 4);
    }
  }
}

// The destination's own size decides the layout (the caller sized its buffer by it); texels
// beyond the source repeat its edge. Fills the dw x dh destination rows from the ow x oh copy.
template <typename T>
void ExtendEdges(std::span<const T> src, u32 ow, u32 oh, u32 per, std::span<T> dst, u32 dw, u32 dh) {
  for (u32 y = 0; y < dh; ++y) {
    const T* from = &src[static_cast<size_t>(std::min(y, oh - 1)) * ow * per];
    T* to = &dst[static_cast<size_t>(y) * dw * per];
    const u32 inside = std::min(dw, ow);
    std::memcpy(to, from, static_cast<size_t>(inside) * per * sizeof(T));
    for (u32 x = inside; x < dw; ++x) std::memcpy(to + x * per, from + (ow - 1) * per, per * sizeof(T));
  }
}

void EncodeCopy(const State& s, const Efb& efb, u32 left, u32 top, u32 w, u32 h, u32 ow, u32 oh, u32 dw, u32 dh,
                std::span<u8> dst);

void CopyTex(u8* dest, bool clear) {
  RasterFlush();
  const State& s = GpState();
  Efb& efb = GetEfb();
  u32 left, top, w, h;
  if (!ClipSource(s.texSrc, &left, &top, &w, &h)) {
    OSReport("GXCopyTex: empty source rectangle\n");
    return;
  }
  u32 ow = s.texDstHalf ? std::max<u32>(1, w / 2) : w;
  u32 oh = s.texDstHalf ? std::max<u32>(1, h / 2) : h;
  u32 dw = s.texDstWidth ? s.texDstWidth : ow, dh = s.texDstHeight ? s.texDstHeight : oh;
  const u32 size = GXTexLevelSize(s.texDstFormat, dw, dh);
  if (size == 0) {
    // Nothing is read for a copy that cannot be written (a size past the encoder's limit would
    // otherwise ask for buffers of gigabytes).
    OSReport("GXCopyTex: format %u or size %ux%u cannot be written\n", s.texDstFormat, dw, dh);
  } else if (dest != nullptr) {
    EncodeCopy(s, efb, left, top, w, h, ow, oh, dw, dh, {dest, size});
  }
  if (clear) ClearRegion(s, efb, left, top, w, h);
}

// The rows of a colour copy: filtered into `filtered` (the copy itself at full size), then halved
// into `rgba`. The rows' jobs hold only a reference to it, which the call wrapper keeps without
// allocating.
struct TexRows {
  const State& s;
  const Efb& efb;
  u32 left, top, w, h, ow;
  std::span<u8> filtered, rgba;

  void Filter(u32 first, u32 last) const {
    for (u32 y = first; y < last; ++y)
      FilteredLine(s, efb, left, top, w, h, y, &filtered[static_cast<size_t>(y) * w * 4]);
  }
  void Halve(u32 first, u32 last) const {
    for (u32 y = first; y < last; ++y) HalveRow(filtered, w, h, y, ow, &rgba[static_cast<size_t>(y) * ow * 4]);
  }
};

// Reads, filters and encodes the copy into `dst`.
void EncodeCopy(const State& s, const Efb& efb, u32 left, u32 top, u32 w, u32 h, u32 ow, u32 oh, u32 dw, u32 dh,
                std::span<u8> dst) {
  const bool depth = (s.texDstFormat & 0x10) != 0;
  const bool extend = dw != ow || dh != oh;
  CopyBuffers& b = Buffers();
  // The copy at its own size; when the destination's size differs, a second buffer takes the
  // copy with its edges repeated (the destination sizes are checked by the encoder below).
  const size_t copied = static_cast<size_t>(ow) * oh;
  std::span<u8> rgba;
  std::span<u32> z;
  if (depth) {
    z = b.z.Take(copied + (extend ? static_cast<size_t>(dw) * dh : 0));
    // At half size depth takes the first sample of each 2 x 2 block.
    const u32 step = s.texDstHalf ? 2 : 1;
    for (u32 y = 0; y < oh; ++y) {
      const u32* row = &efb.depth[static_cast<size_t>(top + step * y) * kEfbMaxWidth + left];
      u32* out = &z[static_cast<size_t>(y) * ow];
      for (u32 x = 0; x < ow; ++x) out[x] = row[step * x];
    }
  } else {
    rgba = b.rgba.Take((copied + (extend ? static_cast<size_t>(dw) * dh : 0)) * 4);
    const TexRows rows{
        s, efb, left, top, w, h, ow, s.texDstHalf ? b.filtered.Take(static_cast<size_t>(w) * h * 4) : rgba, rgba};
    RasterForRows(h, [&rows](u32 first, u32 last) { rows.Filter(first, last); });
    if (s.texDstHalf) RasterForRows(oh, [&rows](u32 first, u32 last) { rows.Halve(first, last); });
    // Without an alpha plane the frame buffer reads as opaque.
    if (s.pixelFmt != GX_PF_RGBA6_Z24) MakeOpaque(rgba.data(), copied);
  }
  if (extend) {
    if (depth) {
      ExtendEdges<u32>(z.first(copied), ow, oh, 1, z.subspan(copied), dw, dh);
      z = z.subspan(copied);
    } else {
      ExtendEdges<u8>(rgba.first(copied * 4), ow, oh, 4, rgba.subspan(copied * 4), dw, dh);
      rgba = rgba.subspan(copied * 4);
    }
  }
  const bool ok =
      depth ? GXTexEncodeDepth(s.texDstFormat, z, dw, dh, dw, dst) : GXTexEncode(s.texDstFormat, rgba, dw, dh, dw, dst);
  if (ok) {
    TexCache().InvalidateRange(dst.data(), dst.size());
    GpStateChanged();
  }
}

}  // namespace

void GXCopyDisp(void* dest, GXBool clear) {
  GX_LOG("GXCopyDisp(%u)", clear);
  u8* d = static_cast<u8*>(dest);
  SubmitAction([d, clear] { CopyDisp(d, clear != 0); });
}

void GXCopyTex(void* dest, GXBool clear) {
  GX_LOG("GXCopyTex(%u)", clear);
  u8* d = static_cast<u8*>(dest);
  SubmitAction([d, clear] { CopyTex(d, clear != 0); });
}

u32 GXGetTexBufferSize(u16 width, u16 height, u32 format, GXBool mipmap, u8 maxLod) {
  u32 levels = mipmap ? std::max<u32>(1, maxLod) : 1;
  return GXTexChainSize(format, width, height, GXTexChainLevels(width, height, levels));
}

void GXClearPixMetric() {
  GX_LOG("GXClearPixMetric()");
  SubmitAction([] {
    RasterFlush();
    GetPixCounters() = PixCounters{};
  });
}

namespace {
bool s_forcedCounts = false;
PixCounters s_forced;
}  // namespace

// A fresh processor answers its own counts: a forced answer nothing read must not reach a
// later visibility test.
void gxi::DropForcedPixMetric() {
  BOOL level = OSDisableInterrupts();
  s_forcedCounts = false;
  OSRestoreInterrupts(level);
}

void GXHostForcePixMetric(u32 topIn, u32 topOut, u32 bottomIn, u32 bottomOut) {
  BOOL level = OSDisableInterrupts();
  s_forced = PixCounters{topIn, topOut, bottomIn, bottomOut};
  s_forcedCounts = true;
  OSRestoreInterrupts(level);
}

void GXReadPixMetric(u32* topIn, u32* topOut, u32* bottomIn, u32* bottomOut, u32* clksIn, u32* copyClks) {
  BOOL level = OSDisableInterrupts();
  RasterFlush();
  const PixCounters c = s_forcedCounts ? s_forced : GetPixCounters();
  s_forcedCounts = false;
  if (topIn) *topIn = c.topIn;
  if (topOut) *topOut = c.topOut;
  if (bottomIn) *bottomIn = c.bottomIn;
  if (bottomOut) *bottomOut = c.bottomOut;
  if (clksIn) *clksIn = 0;
  if (copyClks) *copyClks = 0;
  OSRestoreInterrupts(level);
}

void GXInvalidateTexAll() {
  GX_LOG("GXInvalidateTexAll()");
  SubmitAction([] {
    RasterFlush();
    TexCache().InvalidateAll();
    GpStateChanged();
  });
}

bool GXHostGetDisplayFrame(u32* width, u32* height, const u8** rgba) {
  BOOL level = OSDisableInterrupts();
  const DisplayFrame& f = Frame();
  bool ok = f.valid;
  if (ok) {
    *width = f.width;
    *height = f.height;
    *rgba = f.rgba.data();
  }
  OSRestoreInterrupts(level);
  return ok;
}
