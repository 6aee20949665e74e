// Holds only what start-up, the level and frame loops, the refractive materials and the
// distortion particles need so far.
#pragma once

class CDrawContext;

class CRefraction {
 public:
  static void InitClass();
  static void Update(float dt);
  // Asks for a copy of the screen for this frame's refractive materials; the request is kept
  // until the copy is made.
  static void GetScreenThisFrame(CDrawContext& context);
  static bool IsScreenRequested() { return s_pRequestingContext != nullptr; }
  // The distortion particles' set-up for this frame's screen copy; nothing yet.
  static void SetupDistortionParticlesThisFrame(CDrawContext& context);

 private:
  static CDrawContext* s_pRequestingContext;
};
