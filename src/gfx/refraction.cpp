// Holds only what start-up, the level and frame loops, the refractive materials and the
// distortion particles need so far.
#include "gfx/refraction.h"

CDrawContext* CRefraction::s_pRequestingContext = nullptr;

void CRefraction::InitClass() {}
void CRefraction::Update(float /*dt*/) {}
void CRefraction::GetScreenThisFrame(CDrawContext& context) { s_pRequestingContext = &context; }
void CRefraction::SetupDistortionParticlesThisFrame(CDrawContext& /*context*/) {}
