#pragma once
// The boot loader's display: the video mode by the console's TV format, the graphics
// processor set up for it over the loader's own frame buffer and command FIFO, and the screen
// cleared to black.

#include "platform/gx/gx.h"
#include "platform/os/types.h"

class GCScreenMode {
 public:
  static constexpr u32 kFifoSize = 256 * 1024;

  static GCScreenMode* Instance();
  // Sets the display up for the console's TV format (EURGB60 shown as PAL) and returns the
  // video mode.
  const GXRenderModeObj* InitDisplay();
  // Sets the display up for a TV format: NTSC, PAL, MPAL or EURGB60. Any other stops the
  // program with "ERROR! Unknown television format!".
  const GXRenderModeObj* SetGraphicsMode(u32 tvFormat);
  void* FrameBuffer() const { return m_frameBuffer; }

 private:
  GCScreenMode() = default;

  void* m_frameBuffer = nullptr;
  void* m_fifo = nullptr;
};
