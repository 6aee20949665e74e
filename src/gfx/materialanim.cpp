// Holds only what the compartments call so far.
#include "gfx/materialanim.h"

void MaterialAnim::Update(float ticks, int frame, MaterialAnimState& state) const {
  state.m_time += ticks;
  state.m_frame = frame;
  ++state.m_updates;
}

void MaterialAnim::UpdateMatrices(const MaterialAnimState& /*state*/) const {}
