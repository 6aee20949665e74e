#pragma once
// Host-side controls of the video interface: the options of the host program, and what the
// window and screenshot code read back.

#include "platform/vi/vi.h"

// The console's TV format as VIGetTvFormat reports it.
void VIHostSetTvFormat(u32 format);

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
