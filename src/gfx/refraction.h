// The refraction hooks. On this console refraction is done entirely by the refractive materials,
// which sample the quarter-size screen copy "BackBufferCopy::pScreenTexture": every hook is empty.
#pragma once

class CDrawContext;

class CRefraction {
 public:
  static void InitClass() {}
  // Called by the nodes and particle systems that draw a refractive material.
  static void GetScreenThisFrame(CDrawContext& /*context*/) {}
  // Called by the particle systems that distort the screen.
  static void SetupDistortionParticlesThisFrame(CDrawContext& /*context*/) {}
  // Called by the game loop every simulated frame.
  static void Update(float /*frames*/) {}
};
