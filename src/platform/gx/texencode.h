#pragma once
// Linear RGBA8 (or depth) rectangles written into the tiled texture layouts: what a copy from
// the frame buffer to a texture stores, and what the texture writers of the tools build on.

#include <cstddef>
#include <span>

#include "platform/gx/gx_texfmt.h"

// Packs r g b a into one 16-bit texel or palette entry of an IA8, RGB565 or RGB5A3 layout
// (GXTlutFmt values), rounding to the nearest stored step. RGB5A3 keeps 5-5-5 opaque colour
// when the alpha rounds to its top 3-bit step, else 3-bit alpha with 4-4-4 colour. IA8 takes
// the intensity of GXTexIntensity. Unknown formats give 0.
u16 GXTexPack16(u32 tlutFormat, const u8 rgba[4]);

// The intensity the intensity formats store for a colour: full-range luma
// (0.299 R + 0.587 G + 0.114 B in eighths of 256), so a grey keeps its value.
u8 GXTexIntensity(const u8 rgba[4]);

// Encodes `width` x `height` texels of linear RGBA8 (rows `stride` texels apart, top first)
// into `dst` in `format`: GX_TF_I4, I8, IA4, IA8, RGB565, RGB5A3, RGBA8 or GX_CTF_R8 (the red
// channel as intensity). Texels of partial tiles outside the rectangle are written as 0.
// False with a debug print for another format, a size outside 1 to 1024, a stride below the
// width, a source shorter than the rectangle or a destination shorter than the level.
bool GXTexEncode(u32 format, std::span<const u8> rgba, u32 width, u32 height, u32 stride, std::span<u8> dst);

// Encodes a rectangle of 24-bit depth values (the low 24 bits of each entry, rows `stride`
// entries apart) into GX_TF_Z24X8 (X stored as 255), GX_TF_Z16 (bits 23-8) or GX_TF_Z8
// (bits 23-16). Failures as GXTexEncode.
bool GXTexEncodeDepth(u32 format, std::span<const u32> depth, u32 width, u32 height, u32 stride, std::span<u8> dst);
