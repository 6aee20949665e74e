// The ROM font's two set-ups (the game program's allocated font, the boot loader's static
// buffer) and the text writer's line clamp.
#include "system/gc/discfont.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "corelib/mem.h"
#include "system/alloc.h"

namespace {

int g_allocs = 0;
int g_frees = 0;
void CountAlloc(Vantmem::AllocFreeRecord*) { ++g_allocs; }
void CountFree(Vantmem::AllocFreeRecord*) { ++g_frees; }

class RomFontSetUp : public ::testing::Test {
 protected:
  // Any font left over is released before the counters are zeroed and the hooks set, so a test
  // counts just its own allocations.
  void SetUp() override {
    mallocinit();
    ReleaseRomFont();
    g_allocs = g_frees = 0;
    Vantmem::gAllocFreeCallbacks[Vantmem::kAllocBegin] = CountAlloc;
    Vantmem::gAllocFreeCallbacks[Vantmem::kFreeBegin] = CountFree;
  }
  // The hooks come out first, so this release is not counted. The font goes while its buffer is
  // still selected; deselecting the buffer then returns the next test to the allocated font.
  void TearDown() override {
    Vantmem::gAllocFreeCallbacks[Vantmem::kAllocBegin] = nullptr;
    Vantmem::gAllocFreeCallbacks[Vantmem::kFreeBegin] = nullptr;
    ReleaseRomFont();
    RomFontUseStaticBuffer(nullptr);
  }
};

TEST_F(RomFontSetUp, TheGameProgramsFontIsAllocatedAndFreed) {
  InitRomFont();
  EXPECT_EQ(g_allocs, 1);
  EXPECT_GT(GetRFTextWidth("Disc"), 0);
  ReleaseRomFont();
  EXPECT_EQ(g_frees, 1);
}

TEST_F(RomFontSetUp, TheLoadersFontStaysInItsStaticBufferWithoutAllocating) {
  alignas(32) static u8 buffer[OS_FONT_SIZE_ANSI];
  RomFontUseStaticBuffer(reinterpret_cast<OSFontHeader*>(buffer));
  // The second round shows that a release leaves the buffer selected and that the font can be
  // built in it again.
  for (int round = 0; round < 2; ++round) {
    InitRomFont();
    const auto* header = reinterpret_cast<const OSFontHeader*>(buffer);
    EXPECT_GT(header->cellWidth, 0) << "the font is built in the buffer";
    EXPECT_GT(GetRFTextWidth("Disc"), 0);
    ReleaseRomFont();
  }
  EXPECT_EQ(g_allocs, 0);
  EXPECT_EQ(g_frees, 0);
}

std::vector<int> g_lines;
void RecordLine(int line, const char*, int) { g_lines.push_back(line); }

TEST(ScreenText, TheCurrentLineIsClampedToTheScreen) {
  // ClampValue changes its argument in place, and both bounds are allowed values: 5 in 0..3
  // becomes 3.
  int v = 5;
  ClampValue(v, 0, 3);
  EXPECT_EQ(v, 3);
  v = -2;
  ClampValue(v, 0, 3);
  EXPECT_EQ(v, 0);

  GCScreenText* text = GCScreenText::Instance();
  text->SetRenderModeObj(nullptr);  // 480 lines: 13 text lines
  GCScreenTextHostSetLineObserver(RecordLine);
  g_lines.clear();
  // The observer receives the line after the clamp: -4 becomes 0, 6 and 13 pass unchanged, and
  // INT_MAX becomes 13.
  for (int line : {-4, 6, 13, INT_MAX}) {
    text->SetCurrLine(line);
    text->WriteLine("", 1);
  }
  GCScreenTextHostSetLineObserver(nullptr);
  EXPECT_EQ(g_lines, (std::vector<int>{0, 6, 13, 13}));
}

}  // namespace
