#pragma once
// What the effect stand-ins of the graphics module (particle systems, animated lights,
// billboards) record, for tests: the one place that changes when the real managers replace them.

#include "display/animlightmanager.h"
#include "gfx/billboardmanager.h"
#include "gfx/psmanager.h"

namespace records::gfx {

// The key of the last particle effect created.
inline unsigned LastParticleEffectKey() { return CPSManager::s_lastEffectKey; }
// The key of the last animated light started.
inline unsigned LastAnimatedLightKey() { return CAnimLightManager::s_lastLightKey; }
// The type of the last billboard made.
inline unsigned LastBillboardType() { return CBillboardManager::s_lastType; }

}  // namespace records::gfx
