#pragma once
// The object module's statics that belong to no one class: built before start-up, in a fixed
// order, in objectsetup.cpp (with the pools, tables and registrations of the module's classes),
// and kept until the program ends.

#include <atomic>
#include <cstdint>

#include "scene/weakptr.h"

class CSoldierObject;

// The horizontal half field of view, in degrees, that goes with a vertical half field of view of
// 35 degrees on a 4:3 screen; the level-of-detail reference distances are measured against it.
extern const float DEFAULT_HALF_HFOV_WIDE;

// The soldiers whose jaws the lip-sync filters move: handles by index, cleared as soon as their
// soldier is marked for destruction.
inline constexpr int kNumSoldierLipsyncHandles = 80;
extern WeakPtr<CSoldierObject, WEAKPTR_MARKED_OR_DESTROYED> g_SoldierLipsyncHandles[kNumSoldierLipsyncHandles];

// One talking soldier: the index of its handle (-1 = slot unused) and its jaw opening. The audio
// thread's lip-sync filter takes and frees slots and raises the jaw; the main thread takes the jaw.
struct LipSyncSoldier {
  std::atomic<int32_t> handle{-1};
  std::atomic<float> jawValue{0.0f};
};
inline constexpr int kNumLipSyncSoldiers = 32;
extern LipSyncSoldier g_setOfLipSyncSoldiers[kNumLipSyncSoldiers];
