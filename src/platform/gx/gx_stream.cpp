// The command-stream decoder: primitives with their vertex data, display-list calls,
// transform-unit loads, command-processor register loads and no-ops, big-endian as the
// processor reads them. Also the immediate vertex calls, which write into the same stream.

#include <cstring>

#include "platform/gx/gx_local.h"
#include "platform/os/os.h"
#include "platform/os/os_host.h"

using namespace gxi;

namespace {

// Bytes of the stream that do not yet form a whole command.
std::vector<u8> s_pending;
size_t s_need = 0;  // pending bytes needed before the next decode attempt

constexpr int kMaxListDepth = 1;  // a display list may not call another

// Bytes of one component of a number format.
u32 CompSize(u32 type) {
  static const u32 kSizes[8] = {1, 1, 2, 2, 4, 0, 0, 0};
  return kSizes[type & 7];
}

u32 ColorSize(u32 type) {
  static const u32 kSizes[8] = {2, 3, 4, 2, 3, 4, 0, 0};
  return kSizes[type & 7];
}

// Size of one attribute's element in its array (or inline when direct).
u32 ElementSize(u32 attr, const AttrFmt& f) {
  if (attr == GX_VA_POS) return CompSize(f.type) * (f.cnt == GX_POS_XYZ ? 3 : 2);
  if (attr == GX_VA_NRM || attr == GX_VA_NBT) return CompSize(f.type) * (f.cnt == GX_NRM_XYZ ? 3 : 9);
  if (attr == GX_VA_CLR0 || attr == GX_VA_CLR1) return ColorSize(f.type);
  return CompSize(f.type) * (f.cnt == GX_TEX_ST ? 2 : 1);
}

// The attribute whose format a descriptor slot uses (the normal and its NBT form share one).
u32 NormalDesc(const State& s) { return s.vcd[GX_VA_NRM] != GX_NONE ? s.vcd[GX_VA_NRM] : s.vcd[GX_VA_NBT]; }

u32 VertexSize(const State& s, u32 fmt) {
  u32 size = 0;
  for (u32 a = GX_VA_PNMTXIDX; a <= GX_VA_TEX7MTXIDX; ++a) size += s.vcd[a] != GX_NONE ? 1 : 0;
  for (u32 a = GX_VA_POS; a <= GX_VA_TEX7; ++a) {
    u32 d = a == GX_VA_NRM ? NormalDesc(s) : s.vcd[a];
    if (d == GX_DIRECT) {
      size += ElementSize(a, s.vat[fmt][a]);
    } else if (d == GX_INDEX8 || d == GX_INDEX16) {
      u32 n = d == GX_INDEX8 ? 1 : 2;
      // Three indices per vertex for a normal, binormal and tangent taken separately.
      if (a == GX_VA_NRM && s.vat[fmt][GX_VA_NRM].cnt == GX_NRM_NBT3) n *= 3;
      size += n;
    }
  }
  return size;
}

// Whether every attribute the descriptor sends has a component type of its kind (numbers up
// to F32, colours up to RGBA8). Any other type has no size, so a vertex cannot be framed.
bool FormatReadable(const State& s, u32 fmt) {
  for (u32 a = GX_VA_POS; a <= GX_VA_TEX7; ++a) {
    u32 desc = a == GX_VA_NRM ? NormalDesc(s) : s.vcd[a];
    u32 last = a == GX_VA_CLR0 || a == GX_VA_CLR1 ? u32{GX_RGBA8} : u32{GX_F32};
    if (desc != GX_NONE && s.vat[fmt][a].type > last) {
      OSReport("GX: vertex format %u gives attribute %u the unknown component type %u\n", fmt, a, s.vat[fmt][a].type);
      return false;
    }
  }
  return true;
}

f32 ReadNumber(const u8* p, u32 type, f32 scale) {
  switch (type & 7) {
    case GX_U8:
      return p[0] * scale;
    case GX_S8:
      return static_cast<s8>(p[0]) * scale;
    case GX_U16:
      return Be16(p) * scale;
    case GX_S16:
      return static_cast<s16>(Be16(p)) * scale;
    default:
      return BeF32(p);
  }
}

void ReadColor(const u8* p, u32 type, u8 out[4]) {
  auto x4 = [](u32 v) { return static_cast<u8>(v << 4 | v); };
  auto x6 = [](u32 v) { return static_cast<u8>(v << 2 | v >> 4); };
  u32 v;
  switch (type & 7) {
    case GX_RGB565:
      v = Be16(p);
      out[0] = static_cast<u8>((v >> 11) << 3 | (v >> 13));
      out[1] = static_cast<u8>(((v >> 5) & 63) << 2 | ((v >> 9) & 3));
      out[2] = static_cast<u8>((v & 31) << 3 | ((v >> 2) & 7));
      out[3] = 255;
      break;
    case GX_RGB8:
    case GX_RGBX8:
      out[0] = p[0], out[1] = p[1], out[2] = p[2], out[3] = 255;
      break;
    case GX_RGBA4:
      v = Be16(p);
      out[0] = x4(v >> 12), out[1] = x4((v >> 8) & 15), out[2] = x4((v >> 4) & 15), out[3] = x4(v & 15);
      break;
    case GX_RGBA6:
      v = static_cast<u32>(p[0]) << 16 | p[1] << 8 | p[2];
      out[0] = x6(v >> 18), out[1] = x6((v >> 12) & 63), out[2] = x6((v >> 6) & 63), out[3] = x6(v & 63);
      break;
    default:
      out[0] = p[0], out[1] = p[1], out[2] = p[2], out[3] = p[3];
      break;
  }
}

// Where an attribute's data is: inline at p (advancing it), or in its array.
const u8* AttrData(const State& s, u32 attr, u32 desc, const u8*& p) {
  if (desc == GX_DIRECT) return p;
  u32 idx = desc == GX_INDEX8 ? p[0] : Be16(p);
  p += desc == GX_INDEX8 ? 1 : 2;
  u32 arr = (attr == GX_VA_NBT ? GX_VA_NRM : attr) - GX_VA_POS;
  const u8* base = s.arrayBase[arr];
  if (base == nullptr) return nullptr;
  return base + static_cast<size_t>(idx) * s.arrayStride[arr];
}

void ReadVertex(const State& s, u32 fmt, const u8* p, Vertex& v) {
  v = Vertex{};
  v.pnmtx = static_cast<u8>(s.curMtx);
  for (u32 i = 0; i < 8; ++i) v.texmtx[i] = static_cast<u8>(s.texMtx[i]);
  if (s.vcd[GX_VA_PNMTXIDX] != GX_NONE) v.pnmtx = *p++ & 63;
  for (u32 i = 0; i < 8; ++i) {
    if (s.vcd[GX_VA_TEX0MTXIDX + i] != GX_NONE) v.texmtx[i] = *p++ & 63;
  }
  const AttrFmt* vat = s.vat[fmt];
  for (u32 a = GX_VA_POS; a <= GX_VA_TEX7; ++a) {
    u32 desc = a == GX_VA_NRM ? NormalDesc(s) : s.vcd[a];
    if (desc == GX_NONE) continue;
    const AttrFmt& f = vat[a];
    const u8* start = p;
    const u8* d = AttrData(s, a, desc, p);
    if (a == GX_VA_NRM && desc != GX_DIRECT && f.cnt == GX_NRM_NBT3) p += (p - start) * 2;
    u32 esize = ElementSize(a, f);
    if (desc == GX_DIRECT) p += esize;
    if (d == nullptr) continue;  // an indexed attribute with no array reads as zero
    if (a == GX_VA_POS) {
      f32 scale = 1.0f / static_cast<f32>(1u << (f.frac & 31));
      u32 cs = CompSize(f.type);
      v.pos[0] = ReadNumber(d, f.type, scale);
      v.pos[1] = ReadNumber(d + cs, f.type, scale);
      v.pos[2] = f.cnt == GX_POS_XYZ ? ReadNumber(d + 2 * cs, f.type, scale) : 0.0f;
    } else if (a == GX_VA_NRM) {
      // Normals have fixed fractions: 6 bits at 8 bits, 14 at 16.
      u32 cs = CompSize(f.type);
      f32 scale = cs == 1 ? 1.0f / 64 : 1.0f / 16384;
      for (int k = 0; k < 3; ++k) v.nrm[k] = ReadNumber(d + k * cs, f.type, scale);
      v.hasNrm = true;
    } else if (a == GX_VA_CLR0 || a == GX_VA_CLR1) {
      ReadColor(d, f.type, v.clr[a - GX_VA_CLR0]);
      v.hasClr[a - GX_VA_CLR0] = true;
    } else {
      u32 t = a - GX_VA_TEX0;
      f32 scale = 1.0f / static_cast<f32>(1u << (f.frac & 31));
      v.tex[t][0] = ReadNumber(d, f.type, scale);
      v.tex[t][1] = f.cnt == GX_TEX_ST ? ReadNumber(d + CompSize(f.type), f.type, scale) : 0.0f;
    }
  }
}

void XfWrite(State& s, u32 addr, u32 word) {
  f32 f;
  std::memcpy(&f, &word, 4);
  if (addr < 0x100) {
    s.posMem[addr] = f;
  } else if (addr >= 0x400 && addr < 0x460) {
    s.nrmMem[addr - 0x400] = f;
  } else if (addr >= 0x500 && addr < 0x600) {
    s.postMem[addr - 0x500] = f;
  } else if (addr >= 0x600 && addr < 0x680) {
    GXLightObj& l = s.lights[(addr - 0x600) / 16];
    u32 k = (addr - 0x600) % 16;
    if (k == 3) {
      l.color = {static_cast<u8>(word >> 24), static_cast<u8>(word >> 16), static_cast<u8>(word >> 8),
                 static_cast<u8>(word)};
    } else if (k >= 4 && k < 7) {
      l.a[k - 4] = f;
    } else if (k >= 7 && k < 10) {
      l.k[k - 7] = f;
    } else if (k >= 10 && k < 13) {
      l.pos[k - 10] = f;
    } else if (k >= 13) {
      l.dir[k - 13] = f;
    }
  }
  // Transform-unit registers (0x1000 and up) are set through the calls, not the stream.
}

void CpWrite(State& s, u8 reg, u32 v) {
  auto vat = [&](u32 fmt, u32 attr, u32 cnt, u32 type, u32 frac) {
    s.vat[fmt][attr] = {cnt, type, static_cast<u8>(frac)};
  };
  u32 fmt = reg & 7;
  switch (reg & 0xF0) {
    case 0x30:
      s.curMtx = v & 63;
      for (u32 i = 0; i < 4; ++i) s.texMtx[i] = (v >> (6 + 6 * i)) & 63;
      break;
    case 0x40:
      for (u32 i = 0; i < 4; ++i) s.texMtx[4 + i] = (v >> (6 * i)) & 63;
      break;
    case 0x50:
      s.vcd[GX_VA_PNMTXIDX] = v & 1;
      for (u32 i = 0; i < 8; ++i) s.vcd[GX_VA_TEX0MTXIDX + i] = (v >> (1 + i)) & 1;
      s.vcd[GX_VA_POS] = (v >> 9) & 3;
      s.vcd[GX_VA_NRM] = (v >> 11) & 3;
      s.vcd[GX_VA_CLR0] = (v >> 13) & 3;
      s.vcd[GX_VA_CLR1] = (v >> 15) & 3;
      break;
    case 0x60:
      for (u32 i = 0; i < 8; ++i) s.vcd[GX_VA_TEX0 + i] = (v >> (2 * i)) & 3;
      break;
    case 0x70:
      vat(fmt, GX_VA_POS, v & 1, (v >> 1) & 7, (v >> 4) & 31);
      vat(fmt, GX_VA_NRM, (v >> 9) & 1, (v >> 10) & 7, 0);
      if ((v >> 31) && s.vat[fmt][GX_VA_NRM].cnt == GX_NRM_NBT) s.vat[fmt][GX_VA_NRM].cnt = GX_NRM_NBT3;
      vat(fmt, GX_VA_CLR0, (v >> 13) & 1, (v >> 14) & 7, 0);
      vat(fmt, GX_VA_CLR1, (v >> 17) & 1, (v >> 18) & 7, 0);
      vat(fmt, GX_VA_TEX0, (v >> 21) & 1, (v >> 22) & 7, (v >> 25) & 31);
      break;
    case 0x80:
      vat(fmt, GX_VA_TEX1, v & 1, (v >> 1) & 7, (v >> 4) & 31);
      vat(fmt, GX_VA_TEX2, (v >> 9) & 1, (v >> 10) & 7, (v >> 13) & 31);
      vat(fmt, GX_VA_TEX3, (v >> 18) & 1, (v >> 19) & 7, (v >> 22) & 31);
      vat(fmt, GX_VA_TEX4, (v >> 27) & 1, (v >> 28) & 7, s.vat[fmt][GX_VA_TEX4].frac);
      break;
    case 0x90:
      s.vat[fmt][GX_VA_TEX4].frac = static_cast<u8>(v & 31);
      vat(fmt, GX_VA_TEX5, (v >> 5) & 1, (v >> 6) & 7, (v >> 9) & 31);
      vat(fmt, GX_VA_TEX6, (v >> 14) & 1, (v >> 15) & 7, (v >> 18) & 31);
      vat(fmt, GX_VA_TEX7, (v >> 23) & 1, (v >> 24) & 7, (v >> 27) & 31);
      break;
    case 0xA0:
      // An address inside stored data cannot be checked on the host; arrays are set by calls.
      OSReport("GX: array address load in the command stream refused; use GXSetArray\n");
      break;
    case 0xB0:
      s.arrayStride[reg & 15] = static_cast<u8>(v);
      break;
    default:
      break;
  }
}

// Decodes one command at p (n bytes available). Returns the bytes it took, 0 when more bytes
// are needed (then *need holds the command's full size), or -1 for a bad command.
long DecodeOne(const u8* p, size_t n, int depth, size_t* need) {
  State& s = GpState();
  u8 cmd = p[0];
  auto want = [&](size_t size) -> bool {
    if (n >= size) return true;
    *need = size;
    return false;
  };
  if (cmd == 0x00 || cmd == 0x48) return 1;  // no-op; vertex cache invalidation
  if (cmd >= 0x80 && cmd < 0xC0) {
    if (!want(3)) return 0;
    u32 fmt = cmd & 7;
    u32 prim = cmd & 0xF8;
    u32 count = Be16(p + 1);
    if (!FormatReadable(s, fmt)) return -1;
    size_t vsize = VertexSize(s, fmt);
    size_t size = 3 + count * vsize;
    if (!want(size)) return 0;
    // Kept from draw to draw: a large primitive would otherwise map and zero fresh pages each time.
    thread_local std::vector<Vertex> verts;
    verts.assign(count, Vertex{});
    for (u32 i = 0; i < count; ++i) {
      ReadVertex(s, fmt, p + 3 + i * vsize, verts[i]);
      CaptureVertex(prim, verts[i]);
    }
    DrawPrimitive(prim, verts);
    return static_cast<long>(size);
  }
  switch (cmd) {
    case 0x08: {
      if (!want(6)) return 0;
      CpWrite(s, p[1], Be32(p + 2));
      GpStateChanged();
      return 6;
    }
    case 0x10: {
      if (!want(5)) return 0;
      u32 hdr = Be32(p + 1);
      u32 count = (hdr >> 16) + 1;
      u32 addr = hdr & 0xFFFF;
      size_t size = 5 + 4 * static_cast<size_t>(count);
      if (!want(size)) return 0;
      for (u32 i = 0; i < count; ++i) XfWrite(s, addr + i, Be32(p + 5 + 4 * i));
      GpStateChanged();
      return static_cast<long>(size);
    }
    case 0x20:
    case 0x28:
    case 0x30:
    case 0x38:
      if (!want(5)) return 0;
      OSReport("GX: indexed matrix load 0x%02X is not supported; skipped\n", cmd);
      return 5;
    case 0x40: {
      if (!want(9)) return 0;
      u32 addr = Be32(p + 1);
      u32 size = Be32(p + 5);
      if (depth >= kMaxListDepth) {
        OSReport("GX: display list called from a display list; skipped\n");
      } else if (addr == 0) {
        OSReport("GX: display list call at address 0; skipped\n");
      } else if (!OSHostIsKnownMemory(HostAddress(addr), size)) {
        // The address comes from data: only a list wholly inside memory the program knows is run.
        OSReport("GX: display list call at 0x%08X (%u bytes) outside known memory; skipped\n", addr, size);
      } else {
        StreamRunList(HostAddress(addr), size, depth + 1);
      }
      return 9;
    }
    case 0x61:
      if (!want(5)) return 0;
      OSReport("GX: pixel-engine register load 0x%02X in the stream is not supported; skipped\n", p[1]);
      return 5;
    default:
      OSReport("GX: bad command 0x%02X in the command stream\n", cmd);
      return -1;
  }
}

}  // namespace

namespace gxi {

void StreamReset() {
  s_pending.clear();
  s_need = 0;
}

void StreamFeed(const u8* data, size_t n) {
  if (s_pending.empty()) {
    size_t off = 0;
    while (off < n) {
      size_t need = 0;
      long used = DecodeOne(data + off, n - off, 0, &need);
      if (used < 0) return;  // the rest of this stream cannot be framed
      if (used == 0) {
        s_pending.assign(data + off, data + n);
        s_need = need;
        return;
      }
      off += static_cast<size_t>(used);
    }
    return;
  }
  s_pending.insert(s_pending.end(), data, data + n);
  if (s_pending.size() < s_need) return;
  std::vector<u8> buf;
  buf.swap(s_pending);
  s_need = 0;
  StreamFeed(buf.data(), buf.size());
}

bool StreamRunList(const u8* data, size_t n, int depth) {
  size_t off = 0;
  while (off < n) {
    size_t need = 0;
    long used = DecodeOne(data + off, n - off, depth, &need);
    if (used < 0) return false;
    if (used == 0) {
      OSReport("GX: display list cut short: a command at byte %zu needs %zu bytes, %zu remain\n", off, need, n - off);
      return false;
    }
    off += static_cast<size_t>(used);
  }
  return true;
}

// A state change reached while a command is half written: the command cannot be completed.
void StreamInterrupt() {
  if (!s_pending.empty()) {
    OSReport("GX: a command was left unfinished (%zu bytes) before a state change; dropped\n", s_pending.size());
    StreamReset();
  }
}

}  // namespace gxi

void GXCallDisplayList(const void* list, u32 nbytes) {
  GX_LOG("GXCallDisplayList(%u)", nbytes);
  const u8* p = static_cast<const u8*>(list);
  SubmitAction([p, nbytes] {
    if (p == nullptr) {
      OSReport("GXCallDisplayList: null list\n");
      return;
    }
    StreamRunList(p, nbytes, 1);
  });
}

// ---------------------------------------------------------------------------------------------
// Immediate vertices: the primitive header and each attribute go through the write-gather port.

void GXBegin(GXPrimitive type, GXVtxFmt fmt, u16 nverts) {
  GX_LOG("GXBegin(0x%02X, %u, %u)", type, fmt, nverts);
  GXWGFifoU8(static_cast<u8>((type & 0xF8) | (fmt & 7)));
  GXWGFifoU16(nverts);
}

void GXEnd() {}

void GXPosition3f32(f32 x, f32 y, f32 z) {
  GXWGFifoF32(x);
  GXWGFifoF32(y);
  GXWGFifoF32(z);
}
void GXPosition2f32(f32 x, f32 y) {
  GXWGFifoF32(x);
  GXWGFifoF32(y);
}
void GXPosition3s16(s16 x, s16 y, s16 z) {
  GXWGFifoU16(static_cast<u16>(x));
  GXWGFifoU16(static_cast<u16>(y));
  GXWGFifoU16(static_cast<u16>(z));
}
void GXColor4u8(u8 r, u8 g, u8 b, u8 a) {
  GXWGFifoU32(static_cast<u32>(r) << 24 | static_cast<u32>(g) << 16 | static_cast<u32>(b) << 8 | a);
}
void GXColor1u32(u32 rgba) { GXWGFifoU32(rgba); }
void GXTexCoord2f32(f32 s, f32 t) { GXPosition2f32(s, t); }
void GXTexCoord2s16(s16 s, s16 t) {
  GXWGFifoU16(static_cast<u16>(s));
  GXWGFifoU16(static_cast<u16>(t));
}
void GXTexCoord2u8(u8 s, u8 t) {
  GXWGFifoU8(s);
  GXWGFifoU8(t);
}
void GXMatrixIndex1u8(u8 index) { GXWGFifoU8(index); }
