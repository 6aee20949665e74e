// Frames out: PNG files written and read back, and the window, which starts the video system
// only when it is opened.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/gx/output/png.h"
#include "platform/gx/output/window.h"
#include "tex_pattern.h"

namespace {

std::string TempPath(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string("qrv_gx_") + std::to_string(::getpid()) + "_" + name))
      .string();
}

TEST(TexPng, WriteAndReadBack) {
  std::vector<uint8_t> frame = gxtest::Pattern(13, 7);
  std::string path = TempPath("frame.png");
  ASSERT_TRUE(GXPngWrite(path.c_str(), frame.data(), 13, 7));
  std::vector<uint8_t> back;
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(GXPngRead(path.c_str(), &back, &w, &h));
  EXPECT_EQ(w, 13u);
  EXPECT_EQ(h, 7u);
  EXPECT_EQ(back, frame);
  std::remove(path.c_str());
}

TEST(TexPng, RefusesWhatItCannotWriteOrRead) {
  std::vector<uint8_t> back(4, 1);
  uint32_t w = 1, h = 1;
  EXPECT_FALSE(GXPngRead(TempPath("missing.png").c_str(), &back, &w, &h));
  EXPECT_TRUE(back.empty());
  EXPECT_EQ(w, 0u);

  std::string junk = TempPath("junk.png");
  std::ofstream(junk) << "not a picture";
  EXPECT_FALSE(GXPngRead(junk.c_str(), &back, &w, &h));
  std::remove(junk.c_str());

  uint8_t texel[4] = {};
  EXPECT_FALSE(GXPngWrite(TempPath("empty.png").c_str(), texel, 0, 1));
  EXPECT_FALSE(GXPngWrite("/nonexistent-dir/frame.png", texel, 1, 1));
}

TEST(TexWindow, OpensOnlyWhenAskedAndShowsFrames) {
  // Nothing so far (PNG output, the tests before) has started the video system.
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  EXPECT_FALSE(GXWindowIsOpen());
  uint8_t texel[4] = {};
  EXPECT_FALSE(GXWindowPresent(texel, 1, 1));
  GXWindowClose();
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);

  // SDL's display-less driver stands in for a screen.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  ASSERT_TRUE(GXWindowOpen("gx test", 32, 16));
  EXPECT_TRUE(GXWindowIsOpen());
  std::vector<uint8_t> frame = gxtest::Pattern(32, 16);
  EXPECT_TRUE(GXWindowPresent(frame.data(), 32, 16));
  EXPECT_TRUE(GXWindowPresent(frame.data(), 16, 8));  // a frame of another size
  EXPECT_FALSE(GXWindowCloseRequested());
  GXWindowClose();
  EXPECT_FALSE(GXWindowIsOpen());
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  unsetenv("SDL_VIDEODRIVER");
}

}  // namespace
