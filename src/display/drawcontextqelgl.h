// Holds only what start-up and the frame loop need so far.
#pragma once

#include "display/drawcontext.h"

// The draw context over the graphics library's viewport.
class CDrawContextQelGL : public CDrawContext {
 public:
  // One-time set-up of the shared drawing state; a second call does nothing.
  static void InitClass();
  static bool IsClassInitialised() { return s_bInitialised; }

 private:
  static bool s_bInitialised;
};
