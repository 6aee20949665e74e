// The casters whose shadows the world's projector pass applies in the current view, and the
// fader's corner coordinate.
#pragma once

#include "corelib/coords.h"

class CAnimObject;
class CDrawContext;

// The casters of the character shadows the world's projector pass draws in one view.
class CShadowManager {
 public:
  static constexpr int kNumSlots = 5;

  // Made on first use, then initialised.
  static CShadowManager* GetSingleton();
  // Nothing to set up.
  void Init() {}
  // Empties every caster slot; the scene calls it at the start of each draw.
  void Clear();
  // A slot outside 0..4 is ignored.
  void Set(int slot, CAnimObject* caster);
  // Null for an empty slot or one outside 0..4.
  CAnimObject* Get(int slot) const;
  // Nothing to draw here: the shadows are drawn by the projector pass.
  void DrawShadows(CDrawContext& /*context*/) {}

 private:
  CShadowManager() { Clear(); }
  CAnimObject* m_apCasters[kNumSlots];
};

// A corner of the fader's quad: the position with W = 1.
inline COORD4 CoordFader(float x, float y, float z) { return {x, y, z, 1.0f}; }
