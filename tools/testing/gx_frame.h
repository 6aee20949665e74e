#pragma once
// The graphics fixture of rendering tests: a small frame with a screen-space projection,
// coloured primitives, and what a test reads back (colour, depth, pixel counters, pictures).

#include <vector>

#include "platform/gx/gx.h"
#include "testing/picture.h"

namespace tools::gxframe {

// The frame size tests use unless they give another.
constexpr u32 kFrameW = 64;
constexpr u32 kFrameH = 48;

// A fresh processor: a width x height frame cleared to `clear` (depth far), an orthographic
// projection with (0, 0) at the top-left pixel corner and depth 0 (near) to 1 (far) from z = 0
// to z = -1, identity position matrix, one colour channel passing the vertex colour, one stage
// passing it on, positions and colours direct in format 0, no decoded textures, counters cleared.
void ResetFrame(GXColor clear = {0, 0, 0, 255}, u32 width = kFrameW, u32 height = kFrameH);
u32 FrameWidth();
// The drawing state of ResetFrame without touching the processor otherwise: screen-space
// projection over width x height, position and colour vertices passed through one stage.
void SetScreenDrawing(u32 width, u32 height);
u32 FrameHeight();

struct Vtx {
  f32 x, y, z;
  u8 r, g, b, a;
};

// One primitive of position + colour vertices in format 0.
void Draw(GXPrimitive prim, const std::vector<Vtx>& v);
// A quad over the rectangle in one colour at depth z (0 near .. 1 far).
void Rect(f32 x0, f32 y0, f32 x1, f32 y1, GXColor c, f32 z = 0.5f);

// The frame as RGBA8 rows (alpha as the frame buffer keeps it), after every queued draw.
std::vector<u8> ReadFrame();
Picture FramePicture();
// One pixel's r g b a / 24-bit depth.
std::vector<u8> Pixel(u32 x, u32 y);
u32 Depth(u32 x, u32 y);

struct PixCounts {
  u32 topIn = 0, topOut = 0, bottomIn = 0, bottomOut = 0;
  bool operator==(const PixCounts&) const = default;
};
// What GXReadPixMetric answers now.
PixCounts ReadPixCounts();
// Makes the next GXReadPixMetric answer `counts` (visibility tests).
void ForcePixCounts(const PixCounts& counts);

}  // namespace tools::gxframe
