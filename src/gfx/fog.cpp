// Holds only what start-up, the level loading and the frame loop call so far.
#include "gfx/fog.h"

CFog g_fog[CFog::kNumFogs];

void CFog::InitClass() {}
void CFog::Enable() {}
void CFog::Disable() {}
void CFog::UpdateSettings(float /*dt*/) {}

void CFog::SetColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  m_color[0] = r;
  m_color[1] = g;
  m_color[2] = b;
  m_color[3] = a;
}
