#pragma once
// The video interface, hosted: TV format, video mode, the frame buffer to show and the
// vertical retrace. Headless, every retrace wait is one retrace and returns at once; in real
// time (a host switch in vi_host.h) retraces come from a host thread at 59.94 Hz.
// Retrace callbacks run holding the interrupt lock.

#include "platform/os/types.h"

// TV formats.
enum : u32 {
  VI_NTSC = 0,
  VI_PAL = 1,
  VI_MPAL = 2,
  VI_DEBUG = 3,
  VI_DEBUG_PAL = 4,
  VI_EURGB60 = 5,
};

// Scan modes, and a TV mode as format and scan mode together.
enum : u32 {
  VI_INTERLACE = 0,
  VI_NON_INTERLACE = 1,
  VI_PROGRESSIVE = 2,
};
constexpr u32 VI_TVMODE(u32 format, u32 scan) { return format * 4 + scan; }

// External frame-buffer modes: single field or double field.
enum : u32 {
  VI_XFBMODE_SF = 0,
  VI_XFBMODE_DF = 1,
};

// Fields of an interlaced picture.
enum : u32 {
  VI_FIELD_BELOW = 0,
  VI_FIELD_ABOVE = 1,
};

// A video mode: sizes of the frame buffers, where the picture sits on the screen, and the
// copy filter that the graphics layer applies on the way out.
struct _GXRenderModeObj {
  u32 viTVmode;   // VI_TVMODE(format, scan)
  u16 fbWidth;    // frame-buffer width in pixels
  u16 efbHeight;  // embedded frame-buffer height
  u16 xfbHeight;  // external frame-buffer height
  u16 viXOrigin;
  u16 viYOrigin;
  u16 viWidth;
  u16 viHeight;
  u32 xFBmode;  // VI_XFBMODE_*
  u8 field_rendering;
  u8 aa;                     // anti-aliasing on
  u8 sample_pattern[12][2];  // anti-aliasing sample positions, three per pixel of a quad
  u8 vfilter[7];             // vertical filter coefficients
};
using GXRenderModeObj = _GXRenderModeObj;

// Called with the retrace count, holding the interrupt lock.
using VIRetraceCallback = void (*)(u32 retraceCount);

void VIInit();
// Takes the video mode (copied).
void VIConfigure(const GXRenderModeObj* rm);
// Makes the frame buffer and black settings given since the last flush take effect at the
// next retrace.
void VIFlush();
void VISetBlack(BOOL black);
void VISetNextFrameBuffer(void* fb);
// The frame buffer given last (flushed or not) / the one shown since the last retrace. Only the
// host's read-back of the shown picture (vi_host.h) reads from it.
void* VIGetNextFrameBuffer();
void* VIGetCurrentFrameBuffer();

u32 VIGetRetraceCount();
// Returns after the next retrace: at once headless (the call makes the retrace), at the next
// 59.94 Hz beat in real time.
void VIWaitForRetrace();
// The field the next retrace shows; fields alternate from one retrace to the next.
u32 VIGetNextField();

// Both return the callback they replace; null removes it.
VIRetraceCallback VISetPreRetraceCallback(VIRetraceCallback cb);
VIRetraceCallback VISetPostRetraceCallback(VIRetraceCallback cb);

// The console's TV format (VI_NTSC unless the host sets another).
u32 VIGetTvFormat();
