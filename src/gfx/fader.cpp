// Holds only what start-up, the level and frame loops and the scripted gags call so far.
#include "gfx/fader.h"

void CFader::InitClass() {}
void CFader::Reset() {}
void CFader::FadeIn(uint32_t /*colour*/, float /*frames*/, bool /*wait*/, int /*a*/, int /*b*/) {}
void CFader::Flash(uint32_t /*colour*/, float /*inFrames*/, float /*outFrames*/) {}
void CFader::FadeOut(uint32_t /*colour*/, float /*frames*/, bool /*wait*/, int /*a*/, int /*b*/) {}
void CFader::DrawFullScreen(uint32_t /*colour*/) {}
void CFader::Update(float /*dt*/) {}
// No fade is ever started here, so none runs.
bool CFader::IsFading() { return false; }
