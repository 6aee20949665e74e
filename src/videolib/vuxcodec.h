#pragma once
// The VUX codec: the video library's own DCT codec in planar YUV 4:2:0 with 16 x 16 macroblocks.
// Intra frames ("VUXk") and frames predicted from the one reference frame ("VUXm" becomes the next
// reference, "VUXe" is shown and dropped). Its frames hold the Y, Cb and Cr planes, rows top to
// bottom, after a 16-byte shape header.

#include <cstdint>

#include "videolib/zmvp.h"

namespace ZMVP {

// Null when the hooks give no memory.
CODEC* VUX_CODEC_create();
// True for "VUXk", "VUXm" and "VUXe" (tag: the big-endian value of the four characters).
bool VUX_CODEC_is_chunk_for_codec(uint32_t tag);

}  // namespace ZMVP
