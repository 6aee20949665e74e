// The frame profiler. Code brackets its work with scoped sections, each charging the CPU cycles
// spent inside it to a named region; only the innermost open section accumulates, so every
// region receives exclusive time. Time outside every section goes to "UNPROFILED", the
// profiler's own work to "PROFILER". Once per frame ProcessProfile turns each region's cycles
// into a share of the frame, keeps the last 32 frames in rings, and, when the display is on,
// draws a row of meters over the picture. Main thread only; sections nest.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gfxlib/rendercontextbase.h"

namespace QelGL {

class DrawGouraud;
class ViewPort;

class ProfilerRegion {
 public:
  static constexpr uint32_t kFrames = 32;
  // A whole frame in one slot of the load ring, and in every slot of it.
  static constexpr float kFrameLoad = 40.0f;
  static constexpr float kRingLoad = kFrameLoad * kFrames;

  // Rings, sums and peak 0, idle for a whole ring, not on the list.
  ProfilerRegion(const char* name, Colour colour);

  void AddRegionToList();
  // Nothing when the region is not on the list.
  void RemoveRegionFromList();
  // Moves this frame's cycles into the rings at gBufferHead.
  void ProcessRegion(uint32_t frameCycles);
  // The meters of every region with recent time, in list order.
  static void DrawRegions();
  void DrawRegion(float x, float y, uint32_t index, int pass, float& loadTotal);

  const char* m_name;
  float m_cycleRing[kFrames];
  float m_cycleSum;
  float m_loadRing[kFrames];  // cycles / frame cycles x 40
  float m_loadSum;
  Colour m_colour;
  uint32_t m_cycles;  // charged in the current frame
  uint32_t m_maxCycles;
  float m_peakLoad;
  uint32_t m_idleFrames;   // counted up to 32
  uint32_t m_hiddenSince;  // timer tick it was last left off the display; 0 while shown
  ProfilerRegion* m_next;

  static uint32_t gBufferHead;          // ring slot of the current frame
  static ProfilerRegion* gFirstRegion;  // newest first
  static float gXPosition, gYPosition;  // top-left corner of the first meter, in pixels
  static float gScreenWidth;
  static ViewPort* gViewport;        // made at the first draw
  static DrawGouraud* gDrawGouraud;  // made at the first draw
  static bool gAutoCycleHighlight;   // the highlight moves on every second
  static uint32_t gHighlightPos;
  static uint32_t gTimerTicks;  // timer tick of the last highlight step

 private:
  static bool MakeDisplay();
  static void DrawRow(int pass, float& loadTotal, uint32_t& drawn);
  void DrawBox(float x, float y, bool highlighted, float nameX, float nameWidth, float nameHeight) const;
  void DrawBars(float x, float y, float value, float loadTotal) const;
  void DrawTexts(float x, float y, float value, bool highlighted, float nameX) const;
};

// A section: charges the cycles between its opening and its closing to its region.
class Profiler {
 public:
  // Suspends the current section and opens this one; inside the "PROFILER" section it is neither
  // linked nor opened.
  explicit Profiler(ProfilerRegion& region);
  // Charges its time and resumes the section it suspended. A section destroyed before one it
  // suspended hands that one its own outer section.
  ~Profiler();
  Profiler(const Profiler&) = delete;
  Profiler& operator=(const Profiler&) = delete;

  // Sections made with new live in memory from the library's allocation hooks.
  static void* operator new(std::size_t size);
  static void operator delete(void* memory, std::size_t size);

  void OpenProfileSection();
  void CloseProfileSection();
  bool IsOpen() const { return m_open; }
  ProfilerRegion* GetRegion() const { return m_region; }

  // Once per frame, at the start of the screen context's EndFrame. The first call only starts
  // the frame clock.
  static void ProcessProfile();
  // CPU cycles: the time base times 12.
  static uint32_t Now();

  static ProfilerRegion gProfiler;
  static ProfilerRegion gUnprofiled;
  static Profiler gRoot;  // on "UNPROFILED", open from start-up
  static Profiler* gCurrentProfile;
  static uint32_t gStartFrameCycleCount;
  static bool gDrawProfile;       // nothing in the system switches the display on
  static bool gAverageMode;       // one bar of the 32-frame average instead of the history
  static bool gFirstProcessCall;  // the next ProcessProfile only starts the frame clock

 private:
  struct RootTag {};
  Profiler(ProfilerRegion& region, RootTag);

  ProfilerRegion* m_region;
  Profiler* m_outer = nullptr;
  Profiler* m_inner = nullptr;
  uint32_t m_start = 0;
  bool m_open = false;
};

}  // namespace QelGL
