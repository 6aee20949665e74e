#pragma once
// The host window that shows frames (the host program's --window). Nothing here runs unless
// GXWindowOpen is called, so headless runs never start a video system or touch a display.
// Call from the thread that runs the host program's main loop.

#include "platform/gx/gx_types_local.h"

// Opens a resizable window of width x height showing frames scaled to fit. False with a debug
// print when no display is available; true at once when the window is already open.
bool GXWindowOpen(const char* title, u32 width, u32 height);
bool GXWindowIsOpen();

// Shows width x height RGBA8 texels (rows top first). False when the window is not open or the
// frame cannot be shown.
bool GXWindowPresent(const u8* rgba, u32 width, u32 height);

// True once the user has asked to close the window. Looks only at quit requests and leaves
// every other event queued for the input layer.
bool GXWindowCloseRequested();

// Closes the window and stops the video system; nothing when it is not open.
void GXWindowClose();
