#pragma once
// What the effect stand-ins of the graphics module (particle systems) record, for tests: the one
// place that changes when the real managers replace them.

#include "gfx/psmanager.h"

namespace records::gfx {

// The key of the last particle effect created.
inline unsigned LastParticleEffectKey() { return CPSManager::s_lastEffectKey; }

}  // namespace records::gfx
