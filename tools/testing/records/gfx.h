#pragma once
// What the effect stand-ins of the graphics module (particle systems, billboards) record, for
// tests: the one place that changes when the real managers replace them.

#include "gfx/billboardmanager.h"
#include "gfx/psmanager.h"

namespace records::gfx {

// The key of the last particle effect created.
inline unsigned LastParticleEffectKey() { return CPSManager::s_lastEffectKey; }
// The type of the last billboard made.
inline unsigned LastBillboardType() { return CBillboardManager::s_lastType; }

}  // namespace records::gfx
