#pragma once
// Host-side controls of the gx layer: what the host program and the tests use. The game code
// never calls these.

#include <string>
#include <vector>

#include "platform/gx/gx_types_local.h"

namespace gxi {
struct State;
}

// The call log: one line per graphics call, as "GXSetZMode(1, 3, 1)". Off by default.
void GXHostSetCallLog(bool on);
const std::vector<std::string>& GXHostCallLog();
void GXHostClearCallLog();

// The last display copy as the copy made it, before its conversion into the display buffer's
// YUV: RGBA8 rows from the top, width x height (the layer's own copy tests; what the screen
// shows is read through the video interface, vi_host.h). False (outputs untouched) when no
// display copy was made yet. The pointer stays valid until the next display copy.
bool GXHostGetDisplayFrame(u32* width, u32* height, const u8** rgba);

// The state as the calls so far have set it (platform/gx/gx_state.h), whether or not the
// processor has reached them.
const gxi::State& GXHostGetState();

// The processor's position-matrix memory (256 words), as far as the processor has run: the
// matrix loads of the calls and those written into the command stream as raw XF loads. Copies
// `count` words from `address` into `out`; false (out untouched) when the range runs past it.
bool GXHostReadPosMem(u32 address, u32 count, f32* out);

// Rasteriser threads: 1 (the default) draws on the calling thread, pixel for pixel in
// submission order; more splits large batches of drawing into tiles drawn in parallel, with the
// same result; 0 or less takes the machine's threads (at most 16).
void GXHostSetThreads(int n);

// How pixels are drawn: spans of eight through the pipeline specialised for the state, with
// the widest instruction set the processor has (the default) or a named one, or every pixel
// through the general path (the reference the others are compared with). All give the same
// frame. False (the path unchanged) when the processor lacks the instruction set.
enum class GXHostPixelPath { kWidest, kGeneral, kBase, kSse41, kAvx2 };
bool GXHostSetPixelPath(GXHostPixelPath path);

// Reads one pixel of the embedded frame buffer after finishing every queued draw: r g b a
// and the 24-bit depth. False outside the buffer.
bool GXHostReadEfb(u32 x, u32 y, u8 rgba[4], u32* z);

// Makes the next GXReadPixMetric answer these counts (the clock counts stay 0), once; the
// counters themselves are untouched (visibility tests).
void GXHostForcePixMetric(u32 topIn, u32 topOut, u32 bottomIn, u32 bottomOut);

// A vertex as the command-stream decoder produced it (tests).
struct GXHostVertex {
  u32 prim;  // GXPrimitive
  f32 pos[3];
  f32 nrm[3];
  u8 clr0[4];
  u8 clr1[4];
  f32 tex0[2];
  f32 tex1[2];
  u8 pnmtx;
};
// While on, every decoded vertex is appended to the capture.
void GXHostSetVertexCapture(bool on);
const std::vector<GXHostVertex>& GXHostCapturedVertices();
void GXHostClearCapturedVertices();
