#include "gfxlib/profiler_local.h"

#include "corelib/timer.h"
#include "gfxlib/allochooks.h"
#include "gfxlib/device.h"
#include "gfxlib/fontlib.h"
#include "gfxlib/geoprimstate.h"
#include "gfxlib/rendercontext.h"
#include "gfxlib/singledraw.h"
#include "gfxlib/viewport.h"
#include "platform/os/os.h"

namespace QelGL {

namespace {

// The CPU clock runs at 12 times the time base.
constexpr uint32_t kCyclesPerTimeBaseTick = 12;

constexpr float kMeterWidth = 32.0f;
constexpr float kMeterHeight = 40.0f;
constexpr float kMeterSpacing = 34.0f;
constexpr float kRowSpacing = 52.0f;
constexpr float kNameGap = 43.0f;  // from a meter's top to its name
constexpr float kDepth = -0.5f;    // inside the display viewport's depth range
constexpr int kPasses = 3;
// A returning region blinks while this bit of the timer tick is set.
constexpr uint32_t kBlinkBit = 1u << 3;

constexpr Colour kBlack = {0x00, 0x00, 0x00, 0xFF};
constexpr Colour kHighlightGrey = {0x50, 0x50, 0x50, 0xFF};
constexpr Colour kBlinkRed = {0xAA, 0x00, 0x00, 0xFF};
constexpr uint32_t kTextColour = 0xAAAAAAFF;

bool IsProfilerRegion(const ProfilerRegion* region) { return region == &Profiler::gProfiler; }

uint32_t TicksPerSecond() { return static_cast<uint32_t>(TIMER_getfrequency()); }

void DrawRectangle(DrawGouraud& drawer, float left, float top, float right, float bottom, Colour colour) {
  drawer.Begin(PT_TRIANGLESTRIP);
  drawer.AddVertex({left, top, kDepth}, colour);
  drawer.AddVertex({right, top, kDepth}, colour);
  drawer.AddVertex({left, bottom, kDepth}, colour);
  drawer.AddVertex({right, bottom, kDepth}, colour);
  drawer.End();
}

// The regions of the library join the list at start-up and leave it at shut-down, when the
// root section is closed for good.
struct LibraryRegions {
  LibraryRegions() {
    Profiler::gProfiler.AddRegionToList();
    Profiler::gUnprofiled.AddRegionToList();
  }
  ~LibraryRegions() {
    Profiler& root = Profiler::gRoot;
    if (root.IsOpen()) root.CloseProfileSection();
    Profiler::gProfiler.RemoveRegionFromList();
    Profiler::gUnprofiled.RemoveRegionFromList();
  }
};

}  // namespace

// ---- Regions

uint32_t ProfilerRegion::gBufferHead = 0;
ProfilerRegion* ProfilerRegion::gFirstRegion = nullptr;
float ProfilerRegion::gXPosition = 40.0f;
float ProfilerRegion::gYPosition = 380.0f;
float ProfilerRegion::gScreenWidth = 0.0f;
ViewPort* ProfilerRegion::gViewport = nullptr;
DrawGouraud* ProfilerRegion::gDrawGouraud = nullptr;
bool ProfilerRegion::gAutoCycleHighlight = true;
uint32_t ProfilerRegion::gHighlightPos = 0;
uint32_t ProfilerRegion::gTimerTicks = 0;

ProfilerRegion::ProfilerRegion(const char* name, Colour colour)
    : m_name(name),
      m_cycleRing{},
      m_cycleSum(0.0f),
      m_loadRing{},
      m_loadSum(0.0f),
      m_colour(colour),
      m_cycles(0),
      m_maxCycles(0),
      m_peakLoad(0.0f),
      m_idleFrames(kFrames),
      m_hiddenSince(0),
      m_next(nullptr) {}

void ProfilerRegion::AddRegionToList() {
  m_next = gFirstRegion;
  gFirstRegion = this;
}

void ProfilerRegion::RemoveRegionFromList() {
  for (ProfilerRegion** link = &gFirstRegion; *link; link = &(*link)->m_next) {
    if (*link != this) continue;
    *link = m_next;
    m_next = nullptr;
    return;
  }
}

void ProfilerRegion::ProcessRegion(uint32_t frameCycles) {
  const uint32_t cycles = m_cycles;
  float load = 0.0f;
  if (cycles == 0) {
    if (m_idleFrames < kFrames) ++m_idleFrames;
  } else {
    if (cycles > m_maxCycles) m_maxCycles = cycles;
    m_idleFrames = 0;
    load = static_cast<float>(cycles) / static_cast<float>(frameCycles) * kFrameLoad;
    if (load > m_peakLoad) m_peakLoad = load;
  }
  const uint32_t slot = gBufferHead;
  m_cycleSum -= m_cycleRing[slot];
  m_cycleRing[slot] = static_cast<float>(cycles);
  m_cycleSum += static_cast<float>(cycles);
  m_loadSum -= m_loadRing[slot];
  m_loadRing[slot] = load;
  m_loadSum += load;
}

// The display viewport over the whole screen context, in screen pixels, and the drawer.
bool ProfilerRegion::MakeDisplay() {
  if (gViewport && gDrawGouraud) return true;
  Device* device = Device::Get();
  RenderContext* screen = device ? device->GetCurrentRenderContext() : nullptr;
  if (!screen) return false;
  float width = 0.0f, height = 0.0f;
  screen->GetSize(width, height);
  gViewport = screen->NewViewPort();
  gViewport->SetShape(0.0f, 0.0f, width, height, 0.0f, 1.0f);
  gViewport->SetOrthographicScreenSpace(0.0f, 1.0f);
  gScreenWidth = width;
  gDrawGouraud = new DrawGouraud;  // from the library's allocation hooks
  gDrawGouraud->Init();
  gDrawGouraud->GetState().SetDepthTestMethod(DTM_ALWAYS);
  return true;
}

// Regions without time for a whole ring, and hidden ones whose load has not come back, are
// left out; the meters drawn count up from 0.
void ProfilerRegion::DrawRow(int pass, float& loadTotal, uint32_t& drawn) {
  float x = gXPosition;
  const float y = gYPosition;
  drawn = 0;
  for (ProfilerRegion* region = gFirstRegion; region; region = region->m_next) {
    if (region->m_idleFrames > kFrames - 1 || (region->m_hiddenSince != 0 && region->m_loadSum <= 0.5f)) {
      region->m_hiddenSince = TIMER_gettick();
      continue;
    }
    region->DrawRegion(x, y, drawn, pass, loadTotal);
    x += kMeterSpacing;
    ++drawn;
  }
  gDrawGouraud->InternalFlush();
}

void ProfilerRegion::DrawRegions() {
  if (!MakeDisplay()) return;
  gViewport->BeginView();
  if (FONTstand) FONTstand->colour = kTextColour;
  float loadTotal = 0.0f;
  uint32_t drawn = 0;
  for (int pass = 0; pass < kPasses; ++pass) DrawRow(pass, loadTotal, drawn);
  gViewport->EndView();

  const uint32_t now = TIMER_gettick();
  if (!gAutoCycleHighlight) {
    gTimerTicks = now;
  } else if (now - gTimerTicks >= TicksPerSecond()) {
    gTimerTicks = now;
    ++gHighlightPos;
  }
  if (gHighlightPos >= drawn) gHighlightPos = 0;
}

void ProfilerRegion::DrawRegion(float x, float y, uint32_t index, int pass, float& loadTotal) {
  // Past the right edge the meters continue on another row, up when the row lies in the lower
  // half of the display, else down. A screen too narrow for one meter keeps them on the row.
  const float rightmost = gScreenWidth - kMeterWidth;
  const float rowWidth = rightmost - gXPosition;
  float viewX = 0.0f, viewY = 0.0f, viewWidth = 0.0f, viewHeight = 0.0f, depthNear = 0.0f, depthFar = 0.0f;
  gViewport->GetShape(viewX, viewY, viewWidth, viewHeight, depthNear, depthFar);
  const float rowStep = gYPosition > viewY + viewHeight * 0.5f ? -kRowSpacing : kRowSpacing;
  while (x > rightmost && rowWidth > 0.0f) {
    x -= rowWidth;
    y += rowStep;
  }

  Colour box = kBlack;
  const bool highlighted = index == gHighlightPos && FONTstand;
  float nameX = 0.0f, nameY = 0.0f, nameWidth = 0.0f, nameHeight = 0.0f;
  if (highlighted) {
    box = kHighlightGrey;
    FONT_getrecta(FONTstand, m_name, &nameX, &nameY, &nameWidth, &nameHeight);
  }
  if (m_hiddenSince != 0) {
    const uint32_t now = TIMER_gettick();
    if (now - m_hiddenSince >= TicksPerSecond()) {
      m_hiddenSince = 0;
    } else if (now & kBlinkBit) {
      box = kBlinkRed;
    }
  }
  // "PROFILER" shows the frame time the other regions drawn were not charged.
  const float value = IsProfilerRegion(this) ? kRingLoad - loadTotal + m_loadSum : m_loadSum;
  const float nameLeft = x > gScreenWidth * 0.5f ? x + kMeterWidth - nameWidth : x;

  switch (pass) {
    case 0:
      DrawRectangle(*gDrawGouraud, x, y, x + kMeterWidth, y + kMeterHeight, box);
      if (highlighted) {
        const float left = nameLeft + nameX, top = y + nameY + kNameGap;
        DrawRectangle(*gDrawGouraud, left, top, left + nameWidth, top + nameHeight, kBlack);
      }
      loadTotal += m_loadSum;
      break;
    case 1:
      DrawBars(x, y, value, loadTotal);
      break;
    case 2:
      DrawTexts(x, y, value, highlighted, nameLeft);
      break;
    default:
      break;
  }
}

// The average as one bar, or the history as one line per frame, oldest at the left.
void ProfilerRegion::DrawBars(float x, float y, float value, float loadTotal) const {
  DrawGouraud& drawer = *gDrawGouraud;
  const float bottom = y + kMeterHeight;
  if (Profiler::gAverageMode) {
    DrawRectangle(drawer, x, bottom - value / kFrames, x + kMeterWidth, bottom, m_colour);
  } else {
    const float offset = IsProfilerRegion(this) ? (kRingLoad - loadTotal) / kFrames : 0.0f;
    drawer.Begin(PT_LINELIST);
    for (uint32_t i = 0; i < kFrames; ++i) {
      const uint32_t slot = (gBufferHead + i) % kFrames;
      const float lineX = x + static_cast<float>(i);
      drawer.AddVertex({lineX, bottom, kDepth}, m_colour);
      drawer.AddVertex({lineX, bottom - (m_loadRing[slot] + offset), kDepth}, m_colour);
    }
    drawer.End();
  }
  drawer.InternalFlush();
}

// The share of the frame averaged over the ring: hundredths below 1 percent, tenths below 10.
void ProfilerRegion::DrawTexts(float x, float y, float value, bool highlighted, float nameX) const {
  if (!FONTstand) return;
  const float percent = value * 100.0f / kRingLoad;
  if (percent < 0.995f) {
    FONT_drawtextfa(FONTstand, x + 2.0f, y + 5.0f, ".%02d", static_cast<int>(percent * 100.0f + 0.5f));
  } else if (percent < 9.95f) {
    FONT_drawtextfa(FONTstand, x + 2.0f, y + 5.0f, "%.1f", static_cast<double>(percent));
  } else {
    FONT_drawtextfa(FONTstand, x + 6.0f, y + 5.0f, "%.0f", static_cast<double>(percent));
  }
  if (highlighted) FONT_drawtextfa(FONTstand, nameX, y + kNameGap, "%s", m_name);
}

// ---- Sections

ProfilerRegion Profiler::gProfiler("PROFILER", {0x00, 0xAA, 0xAA, 0xFF});
ProfilerRegion Profiler::gUnprofiled("UNPROFILED", {0xFF, 0xFF, 0x50, 0xFF});
Profiler Profiler::gRoot(Profiler::gUnprofiled, RootTag{});
Profiler* Profiler::gCurrentProfile = &Profiler::gRoot;
uint32_t Profiler::gStartFrameCycleCount = 0;
bool Profiler::gDrawProfile = false;
bool Profiler::gAverageMode = false;
bool Profiler::gFirstProcessCall = true;

namespace {
LibraryRegions gLibraryRegions;
}  // namespace

uint32_t Profiler::Now() { return OSGetTick() * kCyclesPerTimeBaseTick; }

Profiler::Profiler(ProfilerRegion& region, RootTag) : m_region(&region) { OpenProfileSection(); }

Profiler::Profiler(ProfilerRegion& region) : m_region(&region) {
  Profiler* current = gCurrentProfile;
  if (IsProfilerRegion(current->m_region)) return;
  m_outer = current;
  current->m_inner = this;
  current->CloseProfileSection();
  OpenProfileSection();
}

// The outer section's link to this one goes too (to the section this one suspended, if any), so
// no section is left pointing at a destroyed one.
Profiler::~Profiler() {
  const bool wasOpen = m_open;
  if (wasOpen) {
    CloseProfileSection();
    if (m_outer && !m_outer->m_open) m_outer->OpenProfileSection();
  } else if (m_inner) {
    m_inner->m_outer = m_outer;
  }
  if (m_outer && m_outer->m_inner == this) m_outer->m_inner = wasOpen ? nullptr : m_inner;
}

void* Profiler::operator new(std::size_t size) {
  return QelGLInternal::QelGLMalloc(static_cast<uint32_t>(size), "QelGL::Profiler");
}

void Profiler::operator delete(void* memory, std::size_t size) {
  QelGLInternal::QelGLFree(memory, static_cast<uint32_t>(size));
}

void Profiler::OpenProfileSection() {
  if (m_open) return;
  gCurrentProfile = this;
  m_open = true;
  m_start = Now();
}

void Profiler::CloseProfileSection() {
  if (!m_open) return;
  m_region->m_cycles += Now() - m_start;
  m_open = false;
}

void Profiler::ProcessProfile() {
  const uint32_t now = Now();
  const uint32_t frameCycles = now - gStartFrameCycleCount;
  gStartFrameCycleCount = now;
  // Its time is charged after the cycles are cleared below: it counts in the next frame.
  Profiler section(gProfiler);
  if (gFirstProcessCall) {
    gFirstProcessCall = false;
  } else {
    for (ProfilerRegion* region = ProfilerRegion::gFirstRegion; region; region = region->m_next)
      region->ProcessRegion(frameCycles);
    ProfilerRegion::gBufferHead = (ProfilerRegion::gBufferHead + 1) % ProfilerRegion::kFrames;
    if (gDrawProfile) ProfilerRegion::DrawRegions();
  }
  for (ProfilerRegion* region = ProfilerRegion::gFirstRegion; region; region = region->m_next) region->m_cycles = 0;
}

}  // namespace QelGL
