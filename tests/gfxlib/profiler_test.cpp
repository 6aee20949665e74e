// The frame profiler on the manual clock: exclusive time per region, sections inside the
// profiler's own, sections destroyed out of order, the rings, regions leaving the display and
// coming back blinking, the highlight, the percentage texts and a picture of the meters.
#include "gfxlib/profiler_local.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "corelib/thread.h"
#include "corelib/timer.h"
#include "gfxlib/device.h"
#include "gfxlib/fontlib.h"
#include "gfxlib/geoprimstate.h"
#include "gfxlib/materials/materials.h"
#include "gfxlib/qelglfont.h"
#include "gfxlib/rendercontext.h"
#include "gfxlib/singledraw.h"
#include "platform/gx/gx_host.h"
#include "platform/os/os_host.h"
#include "platform/vi/vi_host.h"
#include "system/alloc.h"
#include "testing/gx_frame.h"
#include "testing/picture.h"

namespace {

using QelGL::Profiler;
using QelGL::ProfilerRegion;
using namespace std::chrono_literals;

constexpr OSTime kTimerTick = 405000;  // time-base ticks per timer tick at 100 Hz
constexpr uint32_t kTicksPerSecond = 100;
constexpr QelGL::Colour kRegionColour = {0x12, 0x34, 0x56, 0xFF};

// Glyph codes the recording font driver was handed, in order.
std::string g_text;
void RecordGlyph(FONT*, const FONTCHAR* entry, float, float) { g_text += char(int(entry->code)); }
const FONTDRIVER kProfilerRecorder = {RecordGlyph, nullptr, nullptr, nullptr, nullptr};

void ResetRegion(ProfilerRegion& r) {
  for (uint32_t i = 0; i < ProfilerRegion::kFrames; ++i) r.m_cycleRing[i] = r.m_loadRing[i] = 0.0f;
  r.m_cycleSum = r.m_loadSum = r.m_peakLoad = 0.0f;
  r.m_cycles = r.m_maxCycles = 0;
  r.m_idleFrames = ProfilerRegion::kFrames;
  r.m_hiddenSince = 0;
}

bool SameColour(const u8 (&c)[4], QelGL::Colour colour) {
  return c[0] == colour.r && c[1] == colour.g && c[2] == colour.b && c[3] == colour.a;
}

class ProfilerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The meters draw with the Gouraud single-draw material.
    QelGLMaterials::ReferenceAll();
    mallocinit();
    VIHostSetTvFormat(VI_NTSC);
    OSHostSetManualTime(true);
    THREAD_init();
    TIMER_init(0);
    AdvanceTimerTicks(1);
    m_device = new QelGL::Device();
    m_device->Init();
    m_screen = m_device->NewRenderContext();
    ASSERT_TRUE(m_screen->SetupFrameBuffers());
    // Whatever ran before is charged and forgotten; from here on time passes only by hand.
    Profiler::ProcessProfile();
    for (ProfilerRegion* r = ProfilerRegion::gFirstRegion; r; r = r->m_next) ResetRegion(*r);
    ResetRegion(m_region);
    m_region.AddRegionToList();
    ProfilerRegion::gBufferHead = 0;
    ProfilerRegion::gHighlightPos = 0;
    ProfilerRegion::gAutoCycleHighlight = true;
    ProfilerRegion::gTimerTicks = TIMER_gettick();
    g_text.clear();
  }
  void TearDown() override {
    m_region.RemoveRegionFromList();
    Profiler::gDrawProfile = false;
    Profiler::gAverageMode = false;
    ProfilerRegion::gAutoCycleHighlight = true;
    delete ProfilerRegion::gDrawGouraud;
    ProfilerRegion::gDrawGouraud = nullptr;
    ProfilerRegion::gViewport = nullptr;  // goes with the screen context
    if (FONTstand) FONT_restore();
    FONT_installdriver(nullptr);
    FONT_installdriverextensions(nullptr);
    GXHostSetVertexCapture(false);
    GXHostClearCapturedVertices();
    delete m_device;
    OSHostSetManualTime(false);
    QelGL::GeoPrimStateExtension::gStateInitialized = false;
  }

  // Moves the clock on by whole timer ticks and waits until the timer thread counted them.
  static void AdvanceTimerTicks(uint32_t n) {
    for (; n > 0; --n) {
      const uint32_t target = TIMER_gettick() + 1;
      OSHostAdvanceTime(kTimerTick);
      const auto limit = std::chrono::steady_clock::now() + 10s;
      while (int32_t(TIMER_gettick() - target) < 0 || TIMERI_ticksqueued() != 0) {
        ASSERT_LT(std::chrono::steady_clock::now(), limit) << "timer thread stopped counting";
        std::this_thread::sleep_for(50us);
      }
    }
  }
  // A frame of which `inRegion` time-base ticks go to the test region, the rest nowhere.
  static void Frame(ProfilerRegion& region, OSTime inRegion) {
    if (inRegion > 0) {
      Profiler section(region);
      OSHostAdvanceTime(inRegion);
    }
    Profiler::ProcessProfile();
  }
  void Frame(OSTime inRegion) { Frame(m_region, inRegion); }
  // A frame of one timer period, `share` of it in the test region. The period crosses exactly
  // one timer tick, wherever the tick falls in it: real time passing between tests moves the
  // timer's phase, so the tick may come inside the section.
  void TimedFrame(float share) {
    const uint32_t target = TIMER_gettick() + 1;
    {
      Profiler section(m_region);
      OSHostAdvanceTime(OSTime(kTimerTick * share));
    }
    OSHostAdvanceTime(kTimerTick - OSTime(kTimerTick * share));
    while (int32_t(TIMER_gettick() - target) < 0 || TIMERI_ticksqueued() != 0) std::this_thread::sleep_for(50us);
    Profiler::ProcessProfile();
  }
  // Whether the last drawing had the test region's history lines, and the colour of the first
  // meter's box.
  bool RegionDrawn() const {
    for (const GXHostVertex& v : GXHostCapturedVertices())
      if (v.prim == GX_LINES && SameColour(v.clr0, kRegionColour)) return true;
    return false;
  }
  const u8* FirstBoxColour() const {
    for (const GXHostVertex& v : GXHostCapturedVertices())
      if (v.prim == GX_TRIANGLESTRIP && v.pos[0] == ProfilerRegion::gXPosition) return v.clr0;
    return nullptr;
  }
  void CapturedFrame(float share) {
    GXHostClearCapturedVertices();
    GXHostSetVertexCapture(true);
    TimedFrame(share);
    GXHostSetVertexCapture(false);
  }

  QelGL::Device* m_device = nullptr;
  QelGL::RenderContext* m_screen = nullptr;
  ProfilerRegion m_region{"TEST", kRegionColour};
};

TEST_F(ProfilerTest, LibraryRegionsAreListedUnprofiledThenProfiler) {
  m_region.RemoveRegionFromList();
  ASSERT_EQ(ProfilerRegion::gFirstRegion, &Profiler::gUnprofiled);
  EXPECT_EQ(Profiler::gUnprofiled.m_next, &Profiler::gProfiler);
  EXPECT_EQ(Profiler::gProfiler.m_next, nullptr);
  EXPECT_EQ(Profiler::gCurrentProfile, &Profiler::gRoot);
  EXPECT_TRUE(Profiler::gRoot.IsOpen());
  m_region.AddRegionToList();
}

TEST_F(ProfilerTest, FirstProcessProfileOnlyStartsTheClock) {
  Profiler::gFirstProcessCall = true;
  Frame(1000);
  EXPECT_EQ(m_region.m_loadSum, 0.0f);
  EXPECT_EQ(m_region.m_cycleSum, 0.0f);
  EXPECT_EQ(m_region.m_cycles, 0u) << "the frame's cycles are dropped";
  EXPECT_EQ(m_region.m_idleFrames, 32u);
  EXPECT_EQ(ProfilerRegion::gBufferHead, 0u);
  EXPECT_EQ(Profiler::gStartFrameCycleCount, Profiler::Now());

  Frame(1000);
  EXPECT_EQ(m_region.m_cycleRing[0], 12000.0f) << "cycles are time-base ticks x 12";
  EXPECT_EQ(m_region.m_loadRing[0], 40.0f);
  EXPECT_EQ(ProfilerRegion::gBufferHead, 1u);
}

TEST_F(ProfilerTest, FrameSpentInOneRegionFillsItsRingAndReads100Percent) {
  for (int frame = 0; frame < 32; ++frame) Frame(1000);
  for (float load : m_region.m_loadRing) EXPECT_EQ(load, 40.0f);
  EXPECT_EQ(m_region.m_loadSum, 1280.0f);
  EXPECT_EQ(m_region.m_cycleSum, 32 * 12000.0f);
  EXPECT_EQ(m_region.m_maxCycles, 12000u);
  EXPECT_EQ(m_region.m_peakLoad, 40.0f);
  EXPECT_EQ(m_region.m_idleFrames, 0u);
  EXPECT_EQ(ProfilerRegion::gBufferHead, 0u) << "the head went round once";
  EXPECT_EQ(Profiler::gUnprofiled.m_loadSum, 0.0f);

  FONT_installdriver(&kProfilerRecorder);
  FONT_init();
  ASSERT_NE(FONTstand, nullptr);
  Profiler::gDrawProfile = true;
  Frame(1000);
  EXPECT_EQ(g_text, "100TEST") << "the share, then the highlighted meter's name";
}

TEST_F(ProfilerTest, PercentagesKeepThreeSignificantPlaces) {
  FONT_installdriver(&kProfilerRecorder);
  FONT_init();
  Profiler::gDrawProfile = true;
  ProfilerRegion::gAutoCycleHighlight = false;
  ProfilerRegion::gHighlightPos = 5;  // beyond the meters: no name drawn this frame
  struct Case {
    float loadSum;
    const char* text;
  };
  for (const Case& c : {Case{6.4f, ".50"}, Case{12.7f, ".99"}, Case{12.8f, "1.0"}, Case{64.0f, "5.0"},
                        Case{127.0f, "9.9"}, Case{128.0f, "10"}}) {
    SCOPED_TRACE(c.text);
    m_region.m_loadSum = c.loadSum;
    m_region.m_loadRing[ProfilerRegion::gBufferHead] = 0.0f;
    m_region.m_idleFrames = 0;
    g_text.clear();
    ProfilerRegion::gHighlightPos = 5;
    Frame(0);
    EXPECT_EQ(g_text, c.text);
    EXPECT_EQ(ProfilerRegion::gHighlightPos, 0u) << "an index beyond the meters falls back to 0";
  }
}

TEST_F(ProfilerTest, SectionInsideTheProfilersOwnIsNeitherLinkedNorOpened) {
  {
    Profiler own(Profiler::gProfiler);
    ASSERT_EQ(Profiler::gCurrentProfile, &own);
    {
      Profiler inner(m_region);
      EXPECT_FALSE(inner.IsOpen());
      EXPECT_EQ(Profiler::gCurrentProfile, &own);
      OSHostAdvanceTime(500);
    }
    EXPECT_TRUE(own.IsOpen());
    EXPECT_EQ(Profiler::gCurrentProfile, &own);
    EXPECT_EQ(m_region.m_cycles, 0u);
  }
  EXPECT_EQ(Profiler::gProfiler.m_cycles, 500u * 12);
  EXPECT_EQ(Profiler::gCurrentProfile, &Profiler::gRoot);
  EXPECT_TRUE(Profiler::gRoot.IsOpen());
}

// Only the innermost open section counts; an outer section destroyed first hands the inner one
// its own outer section, which resumes when the inner one ends.
TEST_F(ProfilerTest, OuterSectionDestroyedBeforeAnInnerOneResumesTheRightSection) {
  ProfilerRegion other("OTHER", {1, 2, 3, 255});
  auto* outer = new Profiler(m_region);
  OSHostAdvanceTime(100);
  auto* inner = new Profiler(other);
  EXPECT_FALSE(outer->IsOpen());
  OSHostAdvanceTime(200);
  delete outer;
  EXPECT_EQ(Profiler::gCurrentProfile, inner);
  OSHostAdvanceTime(300);
  delete inner;
  EXPECT_EQ(m_region.m_cycles, 100u * 12);
  EXPECT_EQ(other.m_cycles, 500u * 12);
  EXPECT_EQ(Profiler::gCurrentProfile, &Profiler::gRoot);
  EXPECT_TRUE(Profiler::gRoot.IsOpen());
  OSHostAdvanceTime(50);
  { Profiler again(m_region); }
  EXPECT_EQ(Profiler::gUnprofiled.m_cycles, 50u * 12) << "the root ran on from the inner section's end";
}

// Idle for a whole ring the region leaves the display; a little load does not bring it back, a
// load sum over 0.5 does, with its box blinking red for a second.
TEST_F(ProfilerTest, IdleRegionLeavesTheDisplayAndReturnsBlinking) {
  Profiler::gDrawProfile = true;
  CapturedFrame(0.5f);
  EXPECT_TRUE(RegionDrawn());
  for (int idle = 1; idle <= 31; ++idle) TimedFrame(0.0f);
  CapturedFrame(0.0f);
  EXPECT_FALSE(RegionDrawn()) << "32 idle frames";
  EXPECT_NE(m_region.m_hiddenSince, 0u);

  CapturedFrame(0.005f);  // load 0.2
  EXPECT_FALSE(RegionDrawn()) << "load sum " << m_region.m_loadSum;
  CapturedFrame(0.0f);
  EXPECT_FALSE(RegionDrawn());

  // Back on a tick with the blink bit set, then on one without.
  while ((TIMER_gettick() + 1) & 8) TimedFrame(0.0f);
  while (!((TIMER_gettick() + 1) & 8)) TimedFrame(0.0f);
  CapturedFrame(0.02f);  // load sum 0.2 + 0.8
  ASSERT_TRUE(RegionDrawn());
  const u8* box = FirstBoxColour();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box[0], 0xAA);
  EXPECT_EQ(box[1], 0x00);
  while ((TIMER_gettick() + 1) & 8) TimedFrame(0.02f);
  CapturedFrame(0.02f);
  box = FirstBoxColour();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box[0], 0x00) << "between blinks";

  const uint32_t hidden = m_region.m_hiddenSince;
  ASSERT_NE(hidden, 0u);
  while (TIMER_gettick() - hidden < kTicksPerSecond) TimedFrame(0.02f);
  EXPECT_EQ(m_region.m_hiddenSince, 0u) << "a second after it came back";
  while (!((TIMER_gettick() + 1) & 8)) TimedFrame(0.02f);
  CapturedFrame(0.02f);
  box = FirstBoxColour();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box[0], 0x00) << "no more blinking";
}

TEST_F(ProfilerTest, HighlightStepsEverySecondAndFallsBackTo0) {
  ProfilerRegion other("OTHER", {1, 2, 3, 255});
  other.AddRegionToList();
  Profiler::gDrawProfile = true;
  auto frame = [&] {
    {
      Profiler a(m_region);
      OSHostAdvanceTime(100);
    }
    Frame(other, 100);
  };
  frame();
  EXPECT_EQ(ProfilerRegion::gHighlightPos, 0u);
  ProfilerRegion::gTimerTicks = TIMER_gettick() - kTicksPerSecond;
  frame();
  EXPECT_EQ(ProfilerRegion::gHighlightPos, 1u);
  ProfilerRegion::gTimerTicks = TIMER_gettick() - kTicksPerSecond;
  frame();
  EXPECT_EQ(ProfilerRegion::gHighlightPos, 0u) << "two meters drawn";
  other.RemoveRegionFromList();
}

// Three regions over a grey frame: the history lines, the highlighted first meter with its
// name, and the texts in the standard font.
TEST_F(ProfilerTest, MetersOverTheFrame) {
  ProfilerRegion ai("AI", {0xE0, 0x40, 0x40, 0xFF});
  ProfilerRegion render("RENDER", {0x40, 0xE0, 0x40, 0xFF});
  ai.AddRegionToList();
  render.AddRegionToList();
  ProfilerRegion::gAutoCycleHighlight = false;
  FONT_installdriver(&QelGL::QelGLdriver);
  FONT_installdriverextensions(&QelGL::QelGLdriverext);
  FONT_init();
  ASSERT_NE(FONTstand, nullptr);
  for (int frame = 0; frame < 32; ++frame) {
    {
      Profiler r(render);
      OSHostAdvanceTime(400 + 20 * (frame % 8));
    }
    {
      Profiler a(ai);
      OSHostAdvanceTime(frame < 16 ? 100 : 250);
    }
    {
      Profiler t(m_region);
      OSHostAdvanceTime(frame % 4 == 0 ? 200 : 0);
    }
    OSHostAdvanceTime(150);  // unprofiled
    if (frame == 31) {
      Profiler::gDrawProfile = true;
      tools::gxframe::SetScreenDrawing(640, 448);
      tools::gxframe::Rect(0, 360, 640, 448, {90, 90, 120, 255});
    }
    Profiler::ProcessProfile();
  }
  tools::Picture picture{256, 88, {}};
  GXDrawDone();
  for (u32 y = 0; y < picture.height; ++y) {
    for (u32 x = 0; x < picture.width; ++x) {
      u8 rgba[4];
      GXHostReadEfb(x, 360 + y, rgba, nullptr);
      picture.rgba.insert(picture.rgba.end(), rgba, rgba + 4);
    }
  }
  tools::ExpectGolden("profiler_meters", picture, {.tolerance = 3, .allowedPixels = 0, .shrink = 1});
  FONT_installdriver(&QelGL::QelGLdriver);
  FONT_restore();
  render.RemoveRegionFromList();
  ai.RemoveRegionFromList();
}

}  // namespace
