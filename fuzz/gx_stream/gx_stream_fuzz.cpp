// The command-stream decoder over arbitrary display lists. The first bytes give the vertex
// descriptor, the attribute formats (the same in all eight vertex formats, component types
// and counts as stored, valid or not) and the array strides; the rest is called as a display
// list. The list is the input buffer itself, so a read past its end is caught. Indexed
// attributes read from one static array block, large enough for any 16-bit index at any
// 8-bit stride. A small frame is set up so that what the list draws is rasterised.
//
// QRV_FUZZ_WRITE_SEEDS=DIR writes a few well-formed inputs into DIR before the run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_seeds.h"
#include "platform/gx/gx.h"
#include "platform/gx/gx_host.h"
#include "platform/gx/gx_mtx.h"

namespace {

constexpr u32 kFrameW = 64;
constexpr u32 kFrameH = 48;
constexpr size_t kHeader = 30;
constexpr u32 kAttrs = GX_VA_TEX7 - GX_VA_POS + 1;

// 65535 x 255 plus the largest element (nine 32-bit components).
alignas(32) u8 s_arrays[65536 * 256 + 64];
std::vector<u8> s_fifo(0x10000);

void FillArrays() {
  // Small numbers of every width, with now and then a float that is not small.
  u32 x = 0x12345678;
  for (size_t i = 0; i < sizeof s_arrays; ++i) {
    x = x * 1103515245u + 12345u;
    s_arrays[i] = static_cast<u8>(x >> 24) & ((i & 3) == 0 ? 0xBF : 0xFF);
  }
}

void SetUpFrame() {
  GXInit(s_fifo.data(), static_cast<u32>(s_fifo.size()));
  GXSetViewport(0, 0, kFrameW, kFrameH, 0, 1);
  GXSetScissor(0, 0, kFrameW, kFrameH);
  // x: 0..W -> -1..1, y: 0..H -> 1..-1, z: 0..-1 -> -1..0
  Mtx44 ortho;
  C_MTXOrtho(ortho, 0, kFrameH, 0, kFrameW, 0, 1);
  GXSetProjection(ortho, GX_ORTHOGRAPHIC);
  Mtx id = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  GXLoadPosMtxImm(id, GX_PNMTX0);
  GXLoadNrmMtxImm(id, GX_PNMTX0);
  GXSetCurrentMtx(GX_PNMTX0);
  GXSetCullMode(GX_CULL_NONE);
  GXSetNumChans(1);
  GXSetChanCtrl(GX_COLOR0A0, GX_TRUE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT0, GX_DF_CLAMP, GX_AF_NONE);
  GXSetNumTexGens(1);
  GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
  GXSetNumTevStages(1);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
  GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
  GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
}

// Descriptor, formats and arrays from the header.
void SetUpVertices(const uint8_t* h) {
  u64 desc = 0;
  for (int i = 0; i < 5; ++i) desc |= u64(h[i]) << (8 * i);
  GXClearVtxDesc();
  for (u32 a = GX_VA_PNMTXIDX; a <= GX_VA_TEX7MTXIDX; ++a) {
    if ((desc >> a) & 1) GXSetVtxDesc(static_cast<GXAttr>(a), GX_DIRECT);
  }
  for (u32 i = 0; i < kAttrs; ++i) {
    GXAttr attr = static_cast<GXAttr>(GX_VA_POS + i);
    if (attr == GX_VA_NRM && ((desc >> 33) & 1)) attr = GX_VA_NBT;
    GXSetVtxDesc(attr, static_cast<GXAttrType>((desc >> (9 + 2 * i)) & 3));
  }
  for (u32 fmt = 0; fmt < GX_MAX_VTXFMT; ++fmt) {
    for (u32 i = 0; i < kAttrs; ++i) {
      const u8 b = h[5 + i];
      GXSetVtxAttrFmt(static_cast<GXVtxFmt>(fmt), static_cast<GXAttr>(GX_VA_POS + i), static_cast<GXCompCnt>(b & 3),
                      static_cast<GXCompType>((b >> 2) & 7), static_cast<u8>((b >> 5) * 4));
    }
  }
  const bool arrays = (h[29] & 1) == 0;
  for (u32 i = 0; i < kAttrs; ++i) {
    GXSetArray(static_cast<GXAttr>(GX_VA_POS + i), arrays ? s_arrays : nullptr, h[17 + i]);
  }
}

void WriteSeed(const std::string& dir, int n, const std::vector<u8>& bytes) {
  std::ofstream out(dir + "/seed" + std::to_string(n), std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteSeeds(const char* dir) {
  auto header = [](u64 desc, u8 fmt, u8 stride) {
    std::vector<u8> h(kHeader, 0);
    for (int i = 0; i < 5; ++i) h[i] = static_cast<u8>(desc >> (8 * i));
    for (u32 i = 0; i < kAttrs; ++i) h[5 + i] = fmt, h[17 + i] = stride;
    return h;
  };
  // Positions and colours direct: f32 XYZ (count 1, type 4) and RGBA8 (count 1, type 5).
  std::vector<u8> a = header(u64{1} << 9 | u64{1} << 13, 0, 0);
  a[5] = 1 | 4 << 2;
  a[7] = 1 | 5 << 2;
  const u8 tri[] = {0x90, 0x00, 0x03, 0,    0,    0, 0, 0,    0, 0,    0, 0xBF, 0, 0,    0,    0xFF, 0,    0,
                    0xFF, 0x41, 0x80, 0,    0,    0, 0, 0,    0, 0xBF, 0, 0,    0, 0,    0xFF, 0,    0xFF, 0,
                    0,    0,    0,    0x41, 0x80, 0, 0, 0xBF, 0, 0,    0, 0,    0, 0xFF, 0xFF, 0,    0,    0};
  a.insert(a.end(), tri, tri + sizeof tri);
  WriteSeed(dir, 0, a);
  // Positions s16 by 16-bit index, normals by 8-bit index, a texture coordinate direct u8;
  // a quad, then a CP load, a transform-unit load and a no-op.
  std::vector<u8> b = header(u64{3} << 9 | u64{2} << 11 | u64{1} << 17, 1 | 3 << 2 | 2 << 5, 6);
  const u8 quad[] = {0x80, 0x00, 0x04, 0x00, 0x01, 0x02, 0x10, 0x20, 0x00, 0x05, 0x03, 0x40, 0x50, 0x01, 0x00,
                     0x04, 0x60, 0x70, 0x00, 0x10, 0x01, 0x80, 0x90, 0x08, 0x50, 0x00, 0x00, 0x06, 0x00, 0x10,
                     0x00, 0x01, 0x00, 0x0C, 0x3F, 0x80, 0x00, 0x00, 0x41, 0x20, 0x00, 0x00, 0x00, 0x48};
  b.insert(b.end(), quad, quad + sizeof quad);
  WriteSeed(dir, 1, b);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FillArrays();
  if (const char* dir = std::getenv("QRV_FUZZ_WRITE_SEEDS")) WriteSeeds(dir);
  GXHostSetThreads(1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeader) return 0;
  SetUpFrame();
  SetUpVertices(data);
  GXHostClearCapturedVertices();
  GXHostSetVertexCapture(true);
  GXCallDisplayList(data + kHeader, static_cast<u32>(size - kHeader));
  GXDrawDone();
  if (!GXHostCapturedVertices().empty()) fuzzseeds::PassedFirstCheck();
  GXHostSetVertexCapture(false);
  GXHostClearCapturedVertices();
  return 0;
}
