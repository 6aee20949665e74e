#pragma once
// Texture enumerations of the graphics processor, with the hardware's values: texel formats
// (sampled, colour-index, copy-only and depth), palette formats, palette slots, wrap modes,
// filters and anisotropy.

#include "platform/gx/gx_types_local.h"

// Texel formats. The low nibble is the stored layout; 0x10 marks a depth format and 0x20 a
// copy-only colour format (frame-buffer copies write them, the layout is that of the low nibble).
enum GXTexFmt : u32 {
  GX_TF_I4 = 0x0,
  GX_TF_I8 = 0x1,
  GX_TF_IA4 = 0x2,
  GX_TF_IA8 = 0x3,
  GX_TF_RGB565 = 0x4,
  GX_TF_RGB5A3 = 0x5,
  GX_TF_RGBA8 = 0x6,
  GX_TF_CMPR = 0xE,

  GX_TF_Z8 = 0x11,     // depth bits 23-16, I8 layout
  GX_TF_Z16 = 0x13,    // depth bits 23-8, IA8 layout
  GX_TF_Z24X8 = 0x16,  // 24-bit depth, RGBA8 layout

  GX_CTF_R8 = 0x28,  // the red channel as 8-bit intensity, I8 layout
};

// Colour-index formats; their texels look colours up in a palette.
enum GXCITexFmt : u32 {
  GX_TF_C4 = 0x8,
  GX_TF_C8 = 0x9,
  GX_TF_C14X2 = 0xA,
};

// Palette entry formats.
enum GXTlutFmt : u32 {
  GX_TL_IA8 = 0,
  GX_TL_RGB565 = 1,
  GX_TL_RGB5A3 = 2,
};

// Palette slots in texture memory.
enum GXTlut : u32 {
  GX_TLUT0 = 0,
  GX_TLUT1,
  GX_TLUT2,
  GX_TLUT3,
  GX_TLUT4,
  GX_TLUT5,
  GX_TLUT6,
  GX_TLUT7,
  GX_TLUT8,
  GX_TLUT9,
  GX_TLUT10,
  GX_TLUT11,
  GX_TLUT12,
  GX_TLUT13,
  GX_TLUT14,
  GX_TLUT15,
  GX_BIGTLUT0,
  GX_BIGTLUT1,
  GX_BIGTLUT2,
  GX_BIGTLUT3,
};

enum GXTexWrapMode : u32 {
  GX_CLAMP = 0,
  GX_REPEAT = 1,
  GX_MIRROR = 2,
  GX_MAX_TEXWRAPMODE,
};

enum GXTexFilter : u32 {
  GX_NEAR = 0,
  GX_LINEAR,
  GX_NEAR_MIP_NEAR,
  GX_LIN_MIP_NEAR,
  GX_NEAR_MIP_LIN,
  GX_LIN_MIP_LIN,
};

enum GXAnisotropy : u32 {
  GX_ANISO_1 = 0,
  GX_ANISO_2,
  GX_ANISO_4,
  GX_MAX_ANISOTROPY,
};
