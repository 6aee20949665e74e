#pragma once
// Host-side controls of the video interface: the options of the host program, and what the
// window and screenshot code read back.

#include <vector>

#include "platform/vi/vi.h"

// The console's TV format as VIGetTvFormat reports it.
void VIHostSetTvFormat(u32 format);
// The TV format a host option names: "ntsc", "pal", "mpal" or "eurgb60". False (format
// untouched) for any other name.
bool VIHostTvFormatFromName(const char* name, u32* format);

// Real time on: retraces come at 59.94 Hz from a host thread and VIWaitForRetrace waits for
// them. Off (the default, headless): each VIWaitForRetrace makes one retrace at once.
void VIHostSetRealtime(bool realtime);

// The video mode last configured (null before the first VIConfigure) and whether the picture
// is blacked out, as of the last retrace.
const GXRenderModeObj* VIHostGetRenderMode();
bool VIHostIsBlack();

// Called after every retrace on the thread that made it, outside the interrupt lock (the audio
// clock follows the retraces). Null removes it.
using VIHostRetraceListener = void (*)(u32 retraceCount);
void VIHostSetRetraceListener(VIHostRetraceListener listener);

// A frame that took n retraces: headless, makes n retraces at once, each with its pre- and
// post-retrace callbacks; in real time, waits for the next n.
void VIHostWaitForRetraces(u32 n);

// The display buffer shown since the last retrace (VIGetCurrentFrameBuffer) read in the layout
// the display copy writes, Y Cb Y Cr 4:2:2: two bytes a pixel, one chroma pair for each two
// pixels (BT.601, Y 16-235), rows of the configured mode's fbWidth rounded up to 16 pixels,
// xfbHeight rows; the buffer must hold that much, as on the console. Turned into RGBA8 rows
// (alpha 255) of fbWidth x xfbHeight; all black while the screen is blacked out. False (outputs
// untouched) before a mode is configured, or when no buffer is shown and the screen is not black.
bool VIHostReadShownYuv422(std::vector<u8>* rgba, u32* width, u32* height);
