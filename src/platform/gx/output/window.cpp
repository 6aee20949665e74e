/*
 * Shows RGBA8 frames in a single SDL window whose handles live in s_window. GXWindowOpen creates
 * the window and renderer, GXWindowPresent uploads a frame to a streaming texture and draws it,
 * and GXWindowClose releases everything and resets the state so that a window can be opened again.
 * The texture is made when a frame is presented, not at open, because its size comes from the
 * frame.
 */
#include "platform/gx/output/window.h"

#include <SDL.h>

#include <cstdio>

#include "platform/os/os.h"

namespace {

struct WindowState {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  u32 textureWidth = 0;
  u32 textureHeight = 0;
  bool videoStarted = false;
};

WindowState s_window;

// The frame texture follows the size of the frames shown.
bool FitTexture(u32 width, u32 height) {
  if (s_window.texture != nullptr && s_window.textureWidth == width && s_window.textureHeight == height) {
    return true;
  }
  if (s_window.texture != nullptr) SDL_DestroyTexture(s_window.texture);
  s_window.texture = SDL_CreateTexture(s_window.renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING,
                                       static_cast<int>(width), static_cast<int>(height));
  if (s_window.texture == nullptr) {
    OSReport("gx: window texture of %u x %u: %s\n", width, height, SDL_GetError());
    return false;
  }
  s_window.textureWidth = width;
  s_window.textureHeight = height;
  // SDL scales this logical size to the window and keeps its aspect ratio, so a resized window
  // gets bars instead of a stretched picture.
  SDL_RenderSetLogicalSize(s_window.renderer, static_cast<int>(width), static_cast<int>(height));
  return true;
}

}  // namespace

bool GXWindowOpen(const char* title, u32 width, u32 height) {
  if (s_window.window != nullptr) return true;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    // Said whatever the verbose setting: whoever asked for the window must learn why there is none.
    std::fprintf(stderr, "gx: no display for a window: %s\n", SDL_GetError());
    return false;
  }
  // Recorded before the window is created, so the GXWindowClose call on the failure path also
  // stops video.
  s_window.videoStarted = true;
  s_window.window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, static_cast<int>(width),
                                     static_cast<int>(height), SDL_WINDOW_RESIZABLE);
  if (s_window.window != nullptr) {
    s_window.renderer = SDL_CreateRenderer(s_window.window, -1, 0);
  }
  if (s_window.renderer == nullptr) {
    std::fprintf(stderr, "gx: cannot open a window: %s\n", SDL_GetError());
    GXWindowClose();
    return false;
  }
  return true;
}

bool GXWindowIsOpen() { return s_window.window != nullptr; }

bool GXWindowPresent(const u8* rgba, u32 width, u32 height) {
  if (s_window.renderer == nullptr || rgba == nullptr || width == 0 || height == 0) return false;
  if (!FitTexture(width, height)) return false;
  // The last argument is the bytes per row: frames have no padding, so 640 texels make 2560.
  if (SDL_UpdateTexture(s_window.texture, nullptr, rgba, static_cast<int>(width * 4)) != 0) {
    OSReport("gx: window frame: %s\n", SDL_GetError());
    return false;
  }
  SDL_RenderClear(s_window.renderer);
  SDL_RenderCopy(s_window.renderer, s_window.texture, nullptr, nullptr);
  SDL_RenderPresent(s_window.renderer);
  return true;
}

bool GXWindowCloseRequested() {
  if (s_window.window == nullptr) return false;
  // Peeking does not gather events from the system, so they are pumped first. The quit event stays
  // queued, and later calls keep returning true until something else removes it.
  SDL_PumpEvents();
  SDL_Event event;
  return SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0;
}

void GXWindowClose() {
  // Released in reverse order of creation, since the texture belongs to the renderer and the
  // renderer to the window.
  if (s_window.texture != nullptr) SDL_DestroyTexture(s_window.texture);
  if (s_window.renderer != nullptr) SDL_DestroyRenderer(s_window.renderer);
  if (s_window.window != nullptr) SDL_DestroyWindow(s_window.window);
  // Saved because the reset on the next line clears it.
  bool videoStarted = s_window.videoStarted;
  s_window = WindowState{};
  if (videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
